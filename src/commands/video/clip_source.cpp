/*
 * Gathers what a clip command needs from its source before FFmpeg runs. It probes the source's
 * facts, strictly for re-encoding and leniently for copying. From those facts it derives the span
 * that must show pictures, refuses spans that start after the picture has ended, and measures how
 * long a held frame was already on screen at the start.
 */
#include "commands/video/clip_source.h"

#include <algorithm>
#include <cmath>

#include "base/command_error.h"
#include "commands/video/ffmpeg_clip_args.h"
#include "commands/video/ffmpeg_numbers.h"
#include "commands/video/media_check.h"
#include "commands/video/video_texts.h"

namespace tessaline {

namespace {

// How far apart from its sound a source's picture may start or end.
constexpr double kPictureEdgeSlack = 0.5;
// A frame shown longer than this is a held picture, not moving picture.
constexpr double kLongestMovingFrame = 0.25;

}  // namespace

// Only UnsupportedSourceError escapes; any other CommandError yields none, and the copy then runs
// without a plan.
std::optional<SourceFacts> facts_for_copy(const std::string& ffprobe, const std::string& video_path) {
    try {
        return known_source_facts(ffprobe, video_path);
    } catch (const UnsupportedSourceError&) {
        throw;
    } catch (const CommandError&) {
        return std::nullopt;
    }
}

// A re-encode cannot proceed without facts, so any probe failure is rethrown with this step's
// prefix.
SourceFacts facts_for_reencode(const std::string& ffprobe, const std::string& video_path) {
    try {
        return known_source_facts(ffprobe, video_path);
    } catch (const CommandError& error) {
        throw CommandError(step_failed("抽片前 probe 失败", error.what()));
    }
}

std::optional<PlannedPicture> planned_picture(const SourceFacts& facts, const std::string& start_time,
                                              const std::string& duration, std::optional<double> speed) {
    const auto start = parse_time_seconds(start_time);
    const auto length = parse_time_seconds(duration);
    if (!start || !length) return std::nullopt;
    double span = *length;
    // The span is clamped only to a finite, positive duration: for a 10 s video, a start of 8 and
    // a length of 5 give 2 s, and at speed 2 that gives {1, 0.25}.
    const double video_length = facts.probe.durationMs / 1000;
    if (std::isfinite(video_length) && video_length > 0) span = std::min(span, video_length - *start);
    if (span <= 0) return std::nullopt;
    const double rate = speed.value_or(1);
    return PlannedPicture{span / rate, kPictureEdgeSlack / rate};
}

void refuse_span_after_picture(const SourceFacts& facts, const std::string& start_time, const std::string& duration,
                               std::optional<double> speed) {
    const auto start = parse_time_seconds(start_time);
    // With an unreadable start or no known picture end there is nothing to compare, and FFmpeg
    // decides.
    if (!start || !facts.picture_end) return;
    // The last frame stays on screen up to where the picture ends, whatever
    // its length; the probe's texts carry six decimals.
    if (*start < *facts.picture_end - 0.000001) return;
    // When a span can be planned, refuse_short_picture reports that zero picture was shown;
    // otherwise the span lies past the video and kNoPictureText is thrown.
    if (const auto planned = planned_picture(facts, start_time, duration, speed)) {
        refuse_short_picture(0, 0, *planned);
    }
    throw CommandError(kNoPictureText);
}

std::optional<double> held_frame_lead(const std::string& video_path, const std::string& start_time) {
    const auto start = parse_time_seconds(start_time);
    if (!start || *start <= 0) return std::nullopt;
    const auto frame_start = frame_start_at(video_path, *start);
    // Starting 1 s into a frame that began at 9 s gives a lead of 1; a gap of 0.25 s or less
    // counts as moving picture and gives none.
    if (!frame_start || *start - *frame_start <= kLongestMovingFrame) return std::nullopt;
    return *start - *frame_start;
}

}  // namespace tessaline
