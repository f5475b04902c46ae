#include "commands/video/clip_source.h"

#include <algorithm>

#include "base/command_error.h"
#include "commands/video/ffmpeg_clip_args.h"
#include "commands/video/ffmpeg_numbers.h"
#include "commands/video/video_texts.h"

namespace tessaline {

std::optional<SourceFacts> facts_for_copy(const std::string& ffprobe, const std::string& video_path) {
    try {
        return known_source_facts(ffprobe, video_path);
    } catch (const UnsupportedSourceError&) {
        throw;
    } catch (const CommandError&) {
        return std::nullopt;
    }
}

SourceFacts facts_for_reencode(const std::string& ffprobe, const std::string& video_path) {
    try {
        return known_source_facts(ffprobe, video_path);
    } catch (const CommandError& error) {
        throw CommandError(step_failed("抽片前 probe 失败", error.what()));
    }
}

void refuse_span_after_picture(const SourceFacts& facts, const std::string& start_time) {
    const auto start = parse_time_seconds(start_time);
    if (!start || !facts.picture_end) return;
    const auto rate = source_frame_rate(facts.probe);
    const double frame = rate ? static_cast<double>(rate->den) / rate->num : 0;
    // A cut that starts on the last frame keeps it; the probe's texts carry
    // six decimals.
    if (*start > *facts.picture_end - frame + 0.000001) throw CommandError(kNoPictureText);
}

std::optional<double> planned_picture_seconds(const SourceFacts& facts, const std::string& start_time,
                                              const std::string& duration, std::optional<double> speed) {
    const auto start = parse_time_seconds(start_time);
    const auto length = parse_time_seconds(duration);
    if (!start || !length || !facts.picture_end) return std::nullopt;
    const double span = std::min(*length, *facts.picture_end - *start);
    if (span <= 0) return std::nullopt;
    return span / speed.value_or(1);
}

}  // namespace tessaline
