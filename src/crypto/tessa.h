#pragma once
// The encrypted marker container.
#include <string>

namespace tessaline {

std::string decrypt_tessa_file(const std::string& file_path);

}  // namespace tessaline
