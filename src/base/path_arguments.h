#pragma once
// How paths from the page reach the file system and the tools' command lines.
#include <string>
#include <string_view>

namespace tessaline {

// The path as a tool argument that FFmpeg and ffprobe can only read as a
// local file: absolute, behind the "file:" protocol prefix, so that names
// such as "-x.mp4", "pipe:1" or "concat:a|b" are never taken for an option
// or another protocol. A NUL byte is kept (the process start refuses it).
std::string tool_file_arg(const std::string& path);

// The path as shown in an error text: a NUL byte would end the text early,
// so it is written as the two characters \0.
std::string path_for_display(const std::string& path);

// The path made absolute against the current folder, without resolving
// links or "..". Empty stays empty.
std::string absolute_path(const std::string& path);

}  // namespace tessaline
