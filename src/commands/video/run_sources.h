#pragma once
// A run may name its source videos to a command that writes a file, so that
// no output of the run (a clip, a compilation, the chosen save path) is one
// of them under any spelling.
#include <string>
#include <vector>

namespace tessaline {

// Throws CommandError "输出文件与源视频是同一个文件: {output_path}" when the
// output names the same existing file as one of `source_paths` (device and
// inode, links followed: "./", a symbolic link or a hard link all count). An
// output that does not exist yet names no source.
void refuse_run_source_output(const std::string& output_path, const std::vector<std::string>& source_paths);

}  // namespace tessaline
