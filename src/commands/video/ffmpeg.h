#pragma once
// Commands that run FFmpeg and ffprobe.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

struct ProbeResult {
    double durationMs = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rFpsNum = 0;
    std::uint32_t rFpsDen = 0;
    std::uint32_t avgFpsNum = 0;
    std::uint32_t avgFpsDen = 0;
    std::string vCodec;
    std::string vProfile;
    std::string pixFmt;
    std::string sar;
    std::int32_t rotation = 0;
    bool hasAudio = false;
    std::optional<std::string> aCodec;
    std::optional<std::uint32_t> aSampleRate;
    std::optional<std::uint32_t> aChannels;
    std::optional<std::string> aChannelLayout;
};

// The JSON object the page receives, fields in declaration order.
nlohmann::ordered_json to_json(const ProbeResult& probe);

struct NormalizeTarget {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fpsNum = 0;
    std::uint32_t fpsDen = 0;
    bool ensureAudio = false;
};

// Reads a target from its object or five-element array form; throws
// ArgumentError with the cause when it does not fit.
NormalizeTarget read_normalize_target(const nlohmann::json& value);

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
