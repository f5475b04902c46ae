// Placeholder body until the marker container lands.
#include "crypto/tessa.h"

#include "lib/command_error.h"

namespace tessaline {

std::string decrypt_tessa_file(const std::string&) { throw CommandError("未实现"); }

}  // namespace tessaline
