#pragma once
// Joining clips through FFmpeg's concat demuxer.
#include <string>
#include <vector>

namespace tessaline {

// The concat list's file name; it is written into the output's folder.
inline constexpr const char* kConcatListName = "_concat_list.txt";

// One "file '…'" line per clip, each path absolute behind "file:" with every
// apostrophe written '\''. Throws CommandError for a path that cannot be
// listed: one with a line break (the list is line-based) or a NUL byte.
std::vector<std::string> concat_list_lines(const std::vector<std::string>& clip_paths);

// Where the list for `output_path` goes; throws "无法获取输出目录" when the
// output path has no parent (empty, or only a root).
std::string concat_list_path(const std::string& output_path);

std::string merge_with(const std::string& ffmpeg, const std::vector<std::string>& clip_paths,
                       const std::string& output_path);

}  // namespace tessaline
