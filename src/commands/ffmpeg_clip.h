#pragma once
// Cutting clips and checking what FFmpeg wrote.
#include <optional>
#include <string>
#include <vector>

#include "commands/ffmpeg.h"
#include "commands/ffmpeg_tools.h"

namespace tessaline {

// Accepts an FFmpeg run only when a non-empty file exists at `output_path`;
// throws "输出文件未生成", "无法读取输出文件元数据: {}" or
// "输出文件为空（0 字节）".
void verify_output_file(const std::string& output_path);

// Runs FFmpeg with `args` and the output path appended, then verifies the
// output. Gives `output_path` unchanged.
std::string run_and_verify_output(const std::string& ffmpeg, std::vector<std::string> args,
                                  const std::string& output_path);

std::string clip_with(const ToolPaths& tools, const std::string& video_path, const std::string& output_path,
                      const std::string& start_time, const std::string& duration);

std::string clip_v2_with(const ToolPaths& tools, const std::string& video_path, const std::string& output_path,
                         const std::string& start_time, const std::string& duration,
                         const std::optional<NormalizeTarget>& target, std::optional<double> playback_speed);

}  // namespace tessaline
