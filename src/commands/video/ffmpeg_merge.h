#pragma once
// Joining clips through FFmpeg's concat demuxer.
#include <string>
#include <vector>

#include "commands/video/ffmpeg_tools.h"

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

// Throws CommandError naming the first clip FFmpeg could not join: one that
// is missing ("片段不存在: {}"), empty ("片段为空（0 字节）: {}"), unreadable
// ("片段无法读取: {}: {ffprobe's log}") or without a video frame
// ("片段没有视频画面: {}").
void check_clips(const std::string& ffprobe, const std::vector<std::string>& clip_paths);

// Joins the clips by stream copy. FFmpeg runs without -xerror, so that the
// timestamp warnings it recovers from do not fail a good merge; clips it
// could not read are refused beforehand instead. On failure neither the
// list nor an output of the run's making is left behind.
std::string merge_with(const ToolPaths& tools, const std::vector<std::string>& clip_paths,
                       const std::string& output_path);

}  // namespace tessaline
