/*
 * Reads ffprobe's JSON stream and format output into SourceFacts, and writes a ProbeResult back as
 * ordered JSON. Every lookup goes through member and string_member, which give nothing for a
 * missing key, a non-object or a wrong type, so odd or missing fields fall back to defaults. The
 * only errors are an unparsable text, a missing format or streams, and no video stream.
 * source_facts_from_json takes the first video stream and the sound stream choose_sound_stream
 * picks, then fills sizes, rates, codecs, rotation, picture traits and stream start and end times,
 * measured from the format's start_time.
 */
#include "commands/video/ffmpeg_probe_json.h"

#include <cmath>
#include <limits>

#include "base/command_error.h"
#include "commands/video/ffmpeg_numbers.h"

namespace tessaline {

namespace {

using json = nlohmann::json;

const json* member(const json& value, const char* key) {
    // A non-object gives nullptr, so lookups can chain on a parent that was missing or of the
    // wrong type.
    if (!value.is_object()) return nullptr;
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

std::optional<std::string_view> string_member(const json& value, const char* key) {
    const json* found = member(value, key);
    if (found == nullptr || !found->is_string()) return std::nullopt;
    // The view points into the JSON value and lives only as long as it does.
    return std::string_view(found->get_ref<const std::string&>());
}

std::string text_or_empty(const json& value, const char* key) {
    return std::string(string_member(value, key).value_or(""));
}

// A JSON integer of 0 or more, kept to its low 32 bits.
std::optional<std::uint32_t> low_u32_member(const json& value, const char* key) {
    const json* found = member(value, key);
    if (found == nullptr) return std::nullopt;
    // Truncates rather than refusing: 4294967297 gives 1. A floating value such as 1.0 is no
    // integer and gives none.
    if (found->is_number_unsigned()) return static_cast<std::uint32_t>(found->get<std::uint64_t>());
    // A negative integer gives none.
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        return static_cast<std::uint32_t>(found->get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<std::int64_t> i64_value(const json& value) {
    // A signed integer is taken as is; an unsigned one above the int64 maximum gives none.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    return std::nullopt;
}

std::string parse_error_text(const json::exception& error) {
    // Drop the library's "[json.exception.parse_error.101] " tag; keep the
    // line and column.
    std::string text = error.what();
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("] ");
        if (close != std::string::npos) text.erase(0, close + 2);
    }
    return text;
}

double duration_ms(const json& format) {
    // A missing duration reads as "0", and a text parse_f64 refuses ("N/A") also gives 0 ms.
    const std::string_view text = string_member(format, "duration").value_or("0");
    return parse_f64(text).value_or(0.0) * 1000.0;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> parse_fraction(std::string_view text) {
    const auto slash = text.find('/');
    // "25" gives {25, 1}; "abc" gives {0, 1}.
    if (slash == std::string_view::npos) return {parse_u32(text).value_or(0), 1};
    const std::uint32_t numerator = parse_u32(text.substr(0, slash)).value_or(0);
    // A bad denominator becomes 1: "5/x" gives {5, 1}.
    const std::uint32_t denominator = parse_u32(text.substr(slash + 1)).value_or(1);
    // "0/0" gives {0, 1}, so no caller divides by zero.
    if (denominator == 0) return {0, 1};
    return {numerator, denominator};
}

const json* find_stream_by_type(const json& streams, std::string_view kind) {
    for (const json& stream : streams) {
        // A missing codec_type compares unequal, so that stream is skipped.
        if (string_member(stream, "codec_type") == kind) return &stream;
    }
    return nullptr;
}

std::pair<const json*, std::uint32_t> choose_sound_stream(const json& streams) {
    const json* first = nullptr;
    std::uint32_t place = 0;
    for (const json& stream : streams) {
        if (string_member(stream, "codec_type") != "audio") continue;
        const json* disposition = member(stream, "disposition");
        const json* is_default = disposition ? member(*disposition, "default") : nullptr;
        // Only an integer 1 marks a default; true or "1" does not.
        if (is_default && is_default->is_number_integer() && is_default->get<std::int64_t>() == 1) {
            // `place` counts the audio streams before this one. For streams video, audio,
            // audio(default), the first audio raises it to 1 and the default one is returned as
            // track 1.
            return {&stream, place};
        }
        if (first == nullptr) first = &stream;
        ++place;
    }
    // With no default, the first audio stream is track 0; with no audio at all, the result is
    // {nullptr, 0}.
    return {first, 0};
}

namespace {

std::optional<double> finite_seconds(std::optional<std::string_view> text) {
    const auto value = text ? parse_f64(*text) : std::nullopt;
    // A missing, unreadable or infinite value gives none, so "inf" does not reach the time sums.
    return value && std::isfinite(*value) ? value : std::nullopt;
}

}  // namespace

// Where the stream ends, counted from the file's start time.
std::optional<double> stream_end_seconds(const json& format, const json& stream) {
    const double origin = finite_seconds(string_member(format, "start_time")).value_or(0);
    if (const auto length = finite_seconds(string_member(stream, "duration"))) {
        // With a format start of 1.4, a stream start of 1.5 and a duration of 10, the end is 1.5 +
        // 10 - 1.4 = 10.1; a stream with no start uses the origin, giving just its duration.
        return finite_seconds(string_member(stream, "start_time")).value_or(origin) + *length - origin;
    }
    const json* tags = member(stream, "tags");
    const auto tag = tags ? string_member(*tags, "DURATION") : std::nullopt;
    // A "DURATION" tag such as "00:00:10.100000000" gives 10.1 minus the origin; this path adds no
    // stream start.
    if (const auto end = tag ? parse_time_seconds(*tag) : std::nullopt) return *end - origin;
    return std::nullopt;
}

// Where the stream starts, counted from the file's start time.
std::optional<double> stream_start_seconds(const json& format, const json& stream) {
    const auto start = finite_seconds(string_member(stream, "start_time"));
    if (!start) return std::nullopt;
    // A stream starting at 1.5 in a file starting at 1.4 starts at 0.1.
    return *start - finite_seconds(string_member(format, "start_time")).value_or(0);
}

std::optional<std::int64_t> rotation_from_side_data(const json* side_data_list) {
    if (side_data_list == nullptr || !side_data_list->is_array()) return std::nullopt;
    for (const json& entry : *side_data_list) {
        if (string_member(entry, "side_data_type") != "Display Matrix") continue;
        const json* rotation = member(entry, "rotation");
        // The first Display Matrix entry decides: a missing or non-integer rotation there gives
        // none without looking at later entries.
        return rotation ? i64_value(*rotation) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t> rotation_from_tags(const json& stream) {
    const json* tags = member(stream, "tags");
    if (tags == nullptr) return std::nullopt;
    const auto rotate = string_member(*tags, "rotate");
    // A tag text such as "-90" goes through parse_i64; anything else gives none.
    return rotate ? parse_i64(*rotate) : std::nullopt;
}

PictureTraits picture_traits(const json& video) {
    const auto label = [&](const char* key) {
        const std::string text = text_or_empty(video, key);
        // ffprobe's "unknown" is stored as "", the same as a missing field.
        return text == "unknown" ? std::string() : text;
    };
    PictureTraits traits;
    const auto order = string_member(video, "field_order");
    if (order == "progressive") {
        traits.field_order = FieldOrder::progressive;
    } else if (order == "tt") {
        traits.field_order = FieldOrder::top_first;
    } else if (order == "bb") {
        traits.field_order = FieldOrder::bottom_first;
    } else if (order == "tb" || order == "bt") {
        traits.field_order = FieldOrder::interlaced;
    } else {
        // A missing field_order falls here too, since none compares unequal to each name.
        traits.field_order = FieldOrder::unknown;
    }
    traits.color_primaries = label("color_primaries");
    traits.color_transfer = label("color_transfer");
    traits.color_space = label("color_space");
    traits.color_range = label("color_range");
    return traits;
}

std::optional<std::uint32_t> parse_optional_u32(const std::optional<std::string_view>& text) {
    return text ? parse_u32(*text) : std::nullopt;
}

SourceFacts source_facts_from_json(const std::string& text) {
    json root;
    try {
        // The parsed root is stored, so the views from string_member stay valid until the function
        // returns.
        root = json::parse(text);
    } catch (const json::exception& error) {
        // Not only syntax: a number out of range ("1e999") fails as well.
        throw CommandError(step_failed("解析 ffprobe JSON 失败", parse_error_text(error)));
    }
    const json* format = member(root, "format");
    if (format == nullptr) throw CommandError("ffprobe 输出缺 format");

    // The duration is read before the streams are checked and never fails; a bad value becomes 0.
    const double duration = duration_ms(*format);

    const json* streams = member(root, "streams");
    if (streams == nullptr || !streams->is_array()) throw CommandError("ffprobe 输出缺 streams");
    const json* video = find_stream_by_type(*streams, "video");
    if (video == nullptr) throw CommandError("找不到视频流");
    const auto [audio, sound_track] = choose_sound_stream(*streams);

    SourceFacts facts;
    ProbeResult& probe = facts.probe;
    probe.durationMs = duration;
    probe.width = low_u32_member(*video, "width").value_or(0);
    probe.height = low_u32_member(*video, "height").value_or(0);
    // A missing rate reads as "0/1", giving {0, 1}.
    std::tie(probe.rFpsNum, probe.rFpsDen) = parse_fraction(string_member(*video, "r_frame_rate").value_or("0/1"));
    std::tie(probe.avgFpsNum, probe.avgFpsDen) =
        parse_fraction(string_member(*video, "avg_frame_rate").value_or("0/1"));
    probe.vCodec = text_or_empty(*video, "codec_name");
    probe.vProfile = text_or_empty(*video, "profile");
    probe.pixFmt = text_or_empty(*video, "pix_fmt");
    probe.sar = text_or_empty(*video, "sample_aspect_ratio");
    auto rotation = rotation_from_side_data(member(*video, "side_data_list"));
    // The display-matrix rotation wins; the "rotate" tag is used only when there is none.
    if (!rotation) rotation = rotation_from_tags(*video);
    // Kept to its low 32 bits, as the field is 32 bits wide.
    probe.rotation = static_cast<std::int32_t>(static_cast<std::uint32_t>(rotation.value_or(0) & 0xFFFFFFFF));

    probe.hasAudio = audio != nullptr;
    if (audio != nullptr) {
        if (auto codec = string_member(*audio, "codec_name")) probe.aCodec = std::string(*codec);
        probe.aSampleRate = parse_optional_u32(string_member(*audio, "sample_rate"));
        probe.aChannels = low_u32_member(*audio, "channels");
        if (auto layout = string_member(*audio, "channel_layout")) probe.aChannelLayout = std::string(*layout);
        // The sound track and sound times are set only when an audio stream was found, so they
        // stay none without sound.
        facts.sound_track = sound_track;
        facts.sound_start = stream_start_seconds(*format, *audio);
        facts.sound_end = stream_end_seconds(*format, *audio);
    }
    // The picture's end is set even without sound, and is none only when the video stream gives no
    // duration or DURATION tag.
    facts.picture_end = stream_end_seconds(*format, *video);
    facts.picture = picture_traits(*video);
    facts.container = text_or_empty(*format, "format_name");
    return facts;
}

ProbeResult probe_result_from_json(const std::string& text) { return source_facts_from_json(text).probe; }

nlohmann::ordered_json to_json(const ProbeResult& p) {
    using ojson = nlohmann::ordered_json;
    ojson j;
    j["durationMs"] = p.durationMs;
    j["width"] = p.width;
    j["height"] = p.height;
    j["rFpsNum"] = p.rFpsNum;
    j["rFpsDen"] = p.rFpsDen;
    j["avgFpsNum"] = p.avgFpsNum;
    j["avgFpsDen"] = p.avgFpsDen;
    j["vCodec"] = p.vCodec;
    j["vProfile"] = p.vProfile;
    j["pixFmt"] = p.pixFmt;
    j["sar"] = p.sar;
    j["rotation"] = p.rotation;
    j["hasAudio"] = p.hasAudio;
    // Each missing optional value becomes JSON null, so every key is always present; the keys keep
    // the order in which they are written here.
    j["aCodec"] = p.aCodec ? ojson(*p.aCodec) : ojson(nullptr);
    j["aSampleRate"] = p.aSampleRate ? ojson(*p.aSampleRate) : ojson(nullptr);
    j["aChannels"] = p.aChannels ? ojson(*p.aChannels) : ojson(nullptr);
    j["aChannelLayout"] = p.aChannelLayout ? ojson(*p.aChannelLayout) : ojson(nullptr);
    return j;
}

}  // namespace tessaline
