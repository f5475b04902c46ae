// The video commands, run with the FFmpeg and ffprobe found on this machine.
#include "commands/video/video_commands.h"

#include "commands/video/ffmpeg_clip.h"
#include "commands/video/ffmpeg_merge.h"
#include "commands/video/ffmpeg_probe.h"
#include "commands/video/ffmpeg_tools.h"

namespace tessaline {

// Each command passes this machine's tool paths, from ffmpeg_path, ffprobe_path or
// installed_tools, to a function that takes them as an argument, and returns that function's
// result unchanged.
std::string check_ffmpeg() { return check_ffmpeg_with(ffmpeg_path()); }

// Probing and reading the duration both go through ffprobe, not ffmpeg.
ProbeResult ffmpeg_probe(const std::string& video_path) { return probe_video(ffprobe_path(), video_path); }

double get_video_duration(const std::string& video_path) { return video_duration_ms(ffprobe_path(), video_path); }

std::string ffmpeg_clip(const std::string& video_path, const std::string& output_path, const std::string& start_time,
                        const std::string& duration) {
    return clip_with(installed_tools(), video_path, output_path, start_time, duration);
}

// The optional normalise target and playback speed pass straight through; ffmpeg_clip passes
// neither to clip_with.
std::string ffmpeg_clip_v2(const std::string& video_path, const std::string& output_path, const std::string& start_time,
                           const std::string& duration, const std::optional<NormalizeTarget>& target,
                           std::optional<double> playback_speed) {
    return clip_v2_with(installed_tools(), video_path, output_path, start_time, duration, target, playback_speed);
}

// The clip paths reach merge_with in the order the caller gave them.
std::string ffmpeg_merge(const std::vector<std::string>& clip_paths, const std::string& output_path) {
    return merge_with(installed_tools(), clip_paths, output_path);
}

}  // namespace tessaline
