#pragma once
// Running ffprobe on a video.
#include <cstdint>
#include <optional>
#include <string>

#include "base/command_error.h"
#include "commands/video/video_records.h"

namespace tessaline {

// How the source's frames are scanned, from ffprobe's field_order.
enum class FieldOrder {
    progressive,
    top_first,     // "tt"
    bottom_first,  // "bb"
    // "tb" or "bt": interlaced, with the order the frames themselves tell.
    interlaced,
    // Missing or "unknown": only the pictures can tell.
    unknown,
};

// The picture's scan and colour, as ffprobe names them ("" when missing
// or "unknown").
struct PictureTraits {
    FieldOrder field_order = FieldOrder::progressive;
    std::string color_primaries;
    std::string color_transfer;
    std::string color_space;
    std::string color_range;
};

// What the clip commands need to know of a source beyond its ProbeResult.
struct SourceFacts {
    ProbeResult probe;
    // The sound every command uses, counted among the source's sound tracks:
    // the first marked default, else the first. None without sound.
    std::optional<std::uint32_t> sound_track;
    // Where the picture ends, in seconds on the clock that "-ss" counts
    // (from the file's start time); none when the file does not say.
    std::optional<double> picture_end;
    PictureTraits picture{};
    // Where the chosen sound starts and ends, on the same clock; none when
    // the file does not say.
    std::optional<double> sound_start;
    std::optional<double> sound_end;
    // The demuxer ffprobe read the file with, as it names it ("mpegts",
    // "mov,mp4,m4a,3gp,3g2,mj2"); "" when it does not say.
    std::string container;
};

// A source opened by a demuxer that is no video container (a playlist, a
// list of other files, a picture): "不支持的视频格式（{demuxer}）: {path}".
class UnsupportedSourceError : public CommandError {
public:
    using CommandError::CommandError;
};

// Throws "视频文件无法读取: {path}: not a regular file" when the path names
// something other than a regular file: a FIFO would hold every tool's open
// up for ever. A missing path passes. No child is started.
void refuse_irregular_video(const std::string& video_path);

// Probes the video with the given ffprobe; throws CommandError with the
// probe's texts ("视频文件不存在: …", "ffprobe 错误: …", …). Every call runs
// ffprobe and remembers the facts for the clip commands.
SourceFacts probe_source(const std::string& ffprobe, const std::string& video_path);

// The facts of the source as last probed, if the file has not changed since
// (same file, size and times); else probe_source.
SourceFacts known_source_facts(const std::string& ffprobe, const std::string& video_path);

// probe_source's ProbeResult: what `ffmpeg_probe` answers.
ProbeResult probe_video(const std::string& ffprobe, const std::string& video_path);

// The container duration in milliseconds (fraction kept; may be infinite).
double video_duration_ms(const std::string& ffprobe, const std::string& video_path);

}  // namespace tessaline
