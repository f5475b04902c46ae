// Placeholder body until the file-manager command lands.
#include "commands/shell.h"

namespace tessaline {

void open_in_file_manager(const std::string&) {}

}  // namespace tessaline
