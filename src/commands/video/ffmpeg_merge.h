#pragma once
// Joining clips through FFmpeg's concat demuxer.
#include <string>
#include <vector>

#include "commands/video/ffmpeg_tools.h"

namespace tessaline {

// One "file '…'" line per clip, each path absolute behind "file:" with every
// apostrophe written '\''. Throws CommandError for a path that cannot be
// listed: one with a line break (the list is line-based) or a NUL byte.
std::vector<std::string> concat_list_lines(const std::vector<std::string>& clip_paths);

// What the merge does with the joined streams: the picture (and anything
// else) copied, the sound re-encoded in step with the picture at every join.
std::vector<std::string> merge_stream_args();

// Joins the clips by stream copy of the picture. FFmpeg runs without -xerror, so that the
// timestamp warnings it recovers from do not fail a good merge; instead the
// clips are read while it runs, and the merge fails naming the first one
// that is missing ("片段不存在: {}"), empty ("片段为空（0 字节）: {}"),
// unreadable ("片段无法读取: {}: {FFmpeg's error text}") or without a video
// frame ("片段没有视频画面: {}"). The list reaches FFmpeg as an open file in
// memory, never as a file in a folder: no one else's file is written or read
// as the list, and merges running at once never share one. The output is a
// PendingOutput.
std::string merge_with(const ToolPaths& tools, const std::vector<std::string>& clip_paths,
                       const std::string& output_path);

}  // namespace tessaline
