#pragma once
// Commands that run FFmpeg and ffprobe, with the tools found on this machine.
#include <optional>
#include <string>
#include <vector>

#include "commands/video/video_records.h"

namespace tessaline {

std::string check_ffmpeg();
ProbeResult ffmpeg_probe(const std::string& video_path);
// Milliseconds; not finite when the container reports no usable duration.
double get_video_duration(const std::string& video_path);
std::string ffmpeg_clip(const std::string& video_path, const std::string& output_path, const std::string& start_time,
                        const std::string& duration);
std::string ffmpeg_clip_v2(const std::string& video_path, const std::string& output_path, const std::string& start_time,
                           const std::string& duration, const std::optional<NormalizeTarget>& target,
                           std::optional<double> playback_speed);
std::string ffmpeg_merge(const std::vector<std::string>& clip_paths, const std::string& output_path);

}  // namespace tessaline
