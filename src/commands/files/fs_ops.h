#pragma once
// File and folder commands. Each throws CommandError with its user-facing
// text on failure.
#include <string>

namespace tessaline {

// Creates "{stem}_clips" beside the video (which need not exist) and answers
// its path.
std::string create_output_dir(const std::string& video_path);
// The content of a UTF-8 text file, a leading byte-order mark kept.
std::string read_file_text(const std::string& file_path);
// Removes a file; a missing path is success; a folder is never removed.
void delete_file(const std::string& file_path);
// Creates the folder with its missing parents and answers the path given.
// A `temporary` folder must be new; it is listed as ours until delete_path
// removes it, and removed with all in it if the program ends first
// (leftovers.h).
std::string create_dir(const std::string& dir_path, bool temporary = false);
// Removes a file, an empty folder, or with `recursive` a whole folder; a
// missing path is success.
void delete_path(const std::string& path, bool recursive);

}  // namespace tessaline
