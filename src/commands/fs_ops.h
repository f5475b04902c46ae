/*
 * Declares the commands that create folders, read a file's text, and delete files or paths, each
 * taking its path as text.
 */
#pragma once
// File and folder commands.
#include <string>

namespace tessaline {

std::string create_output_dir(const std::string& video_path);
std::string read_file_text(const std::string& file_path);
void delete_file(const std::string& file_path);
std::string create_dir(const std::string& dir_path);
void delete_path(const std::string& path, bool recursive);

}  // namespace tessaline
