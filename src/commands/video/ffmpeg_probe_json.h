#pragma once
// Reading ffprobe's JSON output into a ProbeResult.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/video/ffmpeg.h"

namespace tessaline {

// "30000/1001" → (30000, 1001); unreadable parts give 0 and 1, and a zero
// denominator gives (0, 1).
std::pair<std::uint32_t, std::uint32_t> parse_fraction(std::string_view text);

// The first stream whose codec_type is the string `kind`, or null.
const nlohmann::json* find_stream_by_type(const nlohmann::json& streams, std::string_view kind);

// The rotation of the first "Display Matrix" entry, when it is an integer.
std::optional<std::int64_t> rotation_from_side_data(const nlohmann::json* side_data_list);

// The stream's "rotate" tag, when it is an integer text.
std::optional<std::int64_t> rotation_from_tags(const nlohmann::json& stream);

std::optional<std::uint32_t> parse_optional_u32(const std::optional<std::string_view>& text);

// ffprobe's decoded standard output (-show_streams -show_format, JSON) as a
// ProbeResult; throws CommandError with the probe's texts.
ProbeResult probe_result_from_json(const std::string& text);

}  // namespace tessaline
