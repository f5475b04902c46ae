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

// Throws kNoPictureText when the span starts after the last frame of the
// picture: a copy would start at the keyframe before and show earlier
// picture as if it were the span's, and a re-encode would keep no frame.
// A start FFmpeg cannot read is left to FFmpeg.
void refuse_span_after_picture(const SourceFacts& facts, const std::string& start_time);

// How long the clip of [start, start + duration) must show pictures: the
// span up to where the source's picture ends (a plan clamped to the video's
// length keeps what there is), played at `speed`. None when the start or
// the duration cannot be read, or the probe does not say where the picture
// ends; FFmpeg's own reading is then all there is.
std::optional<double> planned_picture_seconds(const SourceFacts& facts, const std::string& start_time,
                                              const std::string& duration, std::optional<double> speed);

}  // namespace tessaline
