#pragma once
// Reading ffprobe's JSON output into a ProbeResult.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/video/ffmpeg_probe.h"
#include "commands/video/video_records.h"

namespace tessaline {

// "30000/1001" → (30000, 1001); unreadable parts give 0 and 1, and a zero
// denominator gives (0, 1).
std::pair<std::uint32_t, std::uint32_t> parse_fraction(std::string_view text);

// The first stream whose codec_type is the string `kind`, or null.
const nlohmann::json* find_stream_by_type(const nlohmann::json& streams, std::string_view kind);

// The sound track every command uses: the first audio stream whose
// disposition is default, else the first audio stream; with its place
// among the audio streams (what "-map 0:a:N" counts). Null without one.
std::pair<const nlohmann::json*, std::uint32_t> choose_sound_stream(const nlohmann::json& streams);

// Where a stream ends, in seconds from the format's start time: its
// start_time plus duration, or its DURATION tag (Matroska writes the end
// time there); none when neither is known.
std::optional<double> stream_end_seconds(const nlohmann::json& format, const nlohmann::json& stream);

// Where a stream starts, in seconds from the format's start time; none
// without its start_time.
std::optional<double> stream_start_seconds(const nlohmann::json& format, const nlohmann::json& stream);

// The rotation of the first "Display Matrix" entry, when it is an integer.
std::optional<std::int64_t> rotation_from_side_data(const nlohmann::json* side_data_list);

// The stream's "rotate" tag, when it is an integer text.
std::optional<std::int64_t> rotation_from_tags(const nlohmann::json& stream);

// The video stream's field_order and color_* entries.
PictureTraits picture_traits(const nlohmann::json& video);

std::optional<std::uint32_t> parse_optional_u32(const std::optional<std::string_view>& text);

// ffprobe's decoded standard output (-show_streams -show_format, JSON) as
// SourceFacts; throws CommandError with the probe's texts.
SourceFacts source_facts_from_json(const std::string& text);

// source_facts_from_json's ProbeResult.
ProbeResult probe_result_from_json(const std::string& text);

}  // namespace tessaline
