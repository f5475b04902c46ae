#pragma once
// FFmpeg command lines of the clip commands, without the output path (which
// run_and_verify_output appends).
#include <optional>
#include <string>
#include <vector>

#include "commands/ffmpeg.h"

namespace tessaline {

// The speed that changes the clip, if any: throws CommandError
// "无效的 playback_speed: {}" outside 0.05..20 (or not finite); a speed
// within 0.000001 of 1 is no change.
std::optional<double> checked_speed_change(std::optional<double> playback_speed);

// Audio tempo filters for the speed, each factor within 0.5..2; empty when
// the speed is 1 (within 0.000001).
std::string atempo_chain(double speed);

// Copies the streams of [start, start + duration) without re-encoding.
std::vector<std::string> stream_copy_args(const std::string& video_path, const std::string& start_time,
                                          const std::string& duration);

struct ReencodePlan {
    std::optional<NormalizeTarget> target;
    std::optional<double> speed_change;  // from checked_speed_change
    bool has_audio = false;              // from the re-probe
};

// The "-vf" entries: the target's size, square pixels and frame rate, then
// the speed. The decoder has already turned the picture upright by its
// display matrix, so no rotation filter is added.
std::vector<std::string> video_filters(const ReencodePlan& plan);

// Re-encodes [start, start + duration) of the source: "-t" is an input
// option of the video, so a speed change plays that span in
// duration ÷ speed.
std::vector<std::string> reencode_args(const std::string& video_path, const std::string& start_time,
                                       const std::string& duration, const ReencodePlan& plan);

}  // namespace tessaline
