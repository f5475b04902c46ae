#pragma once
// What a clip command learns of its source before FFmpeg cuts it.
#include <optional>
#include <string>

#include "commands/video/ffmpeg_output.h"
#include "commands/video/ffmpeg_probe.h"

namespace tessaline {

// The source's facts for a stream copy. A source that is no video
// container is refused (UnsupportedSourceError); one the probe cannot read
// otherwise gives none, and FFmpeg says why in its log.
std::optional<SourceFacts> facts_for_copy(const std::string& ffprobe, const std::string& video_path);

// The source's facts for a re-encode; a failed probe throws
// "抽片前 probe 失败: {the probe's text}".
SourceFacts facts_for_reencode(const std::string& ffprobe, const std::string& video_path);

// How long the clip of [start, start + duration) must show pictures, played
// at `speed`: the span cut to the video's length as the card shows it (the
// page clamps a plan to it), not to where the probe says the picture ends,
// which a cut-short recording's header overstates. Its slack is half a
// second of the source, as cameras start and end their picture that close
// to their sound. None when the start or the duration cannot be read or the
// span lies past the video's end; FFmpeg's own reading is then all there is.
std::optional<PlannedPicture> planned_picture(const SourceFacts& facts, const std::string& start_time,
                                              const std::string& duration, std::optional<double> speed);

// Refuses a span that starts where the probe says the picture has ended (no
// frame is on screen in it), before FFmpeg runs: a copy would start at the
// keyframe before and show earlier picture as if it were the span's, and a
// re-encode would keep no frame. Throws refuse_short_picture's text for the
// span planned, or kNoPictureText when the span lies past the video's end.
// A start FFmpeg cannot read is left to FFmpeg.
void refuse_span_after_picture(const SourceFacts& facts, const std::string& start_time, const std::string& duration,
                               std::optional<double> speed);

// How long before `start_time` the frame on screen at it began, when that
// frame is held longer than any frame of moving picture (a slide show's, a
// time-lapse's); none otherwise, or when the source cannot be read there.
std::optional<double> held_frame_lead(const std::string& video_path, const std::string& start_time);

}  // namespace tessaline
