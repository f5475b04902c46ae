#pragma once
// Cutting clips and checking what FFmpeg wrote.
#include <optional>
#include <string>
#include <vector>

#include "commands/video/ffmpeg_output.h"
#include "commands/video/ffmpeg_tools.h"
#include "commands/video/video_records.h"

namespace tessaline {

// Runs FFmpeg with `args` followed by its output, a fresh file beside
// `output_path` that replaces it once it reads back as video (PendingOutput).
// Gives `output_path` unchanged; on failure an existing output stays as it
// was and nothing of the run's making is left. With `planned` the output
// must show pictures over that span (PendingOutput::verify).
std::string run_and_verify_output(const ToolPaths& tools, std::vector<std::string> args, const std::string& output_path,
                                  std::optional<PlannedPicture> planned = std::nullopt);

std::string clip_with(const ToolPaths& tools, const std::string& video_path, const std::string& output_path,
                      const std::string& start_time, const std::string& duration);

std::string clip_v2_with(const ToolPaths& tools, const std::string& video_path, const std::string& output_path,
                         const std::string& start_time, const std::string& duration,
                         const std::optional<NormalizeTarget>& target, std::optional<double> playback_speed);

}  // namespace tessaline
