#pragma once
// Opening a folder in the user's file manager.
#include <string>

namespace tessaline {

void open_in_file_manager(const std::string& dir_path);

}  // namespace tessaline
