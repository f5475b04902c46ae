// Placeholder bodies until the file commands land.
#include "commands/fs_ops.h"

#include "lib/command_error.h"

namespace tessaline {

std::string create_output_dir(const std::string& video_path) { return video_path + "_clips"; }
std::string read_file_text(const std::string&) { throw CommandError("未实现"); }
void delete_file(const std::string&) {}
std::string create_dir(const std::string& dir_path) { return dir_path; }
void delete_path(const std::string&, bool) {}

}  // namespace tessaline
