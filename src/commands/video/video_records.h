#pragma once
// The records the video commands read and answer: what a probe finds in a
// video, and the format normalised clips are brought to.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

}  // namespace tessaline
