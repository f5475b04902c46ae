#pragma once
// Running ffprobe on a video.
#include <string>

#include "commands/video/ffmpeg.h"

namespace tessaline {

// Probes the video with the given ffprobe; throws CommandError with the
// probe's texts ("视频文件不存在: …", "ffprobe 错误: …", …).
ProbeResult probe_video(const std::string& ffprobe, const std::string& video_path);

// The container duration in milliseconds (fraction kept; may be infinite).
double video_duration_ms(const std::string& ffprobe, const std::string& video_path);

}  // namespace tessaline
