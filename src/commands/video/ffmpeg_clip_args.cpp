#include "commands/video/ffmpeg_clip_args.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "base/command_error.h"
#include "base/path_arguments.h"
#include "commands/video/ffmpeg_numbers.h"
#include "commands/video/media_check.h"
#include "commands/video/picture_filters.h"
#include "commands/video/source_formats.h"

namespace tessaline {

namespace {

constexpr double kSpeedTolerance = 0.000001;
constexpr int kAudioRate = 48000;

// The pictures FFmpeg's MP4 muxer takes by stream copy at its normal
// strictness; ProRes, DNxHD, DV, WMV, FLV1 and VP8 have no MP4 tag at all.
constexpr std::array<std::string_view, 8> kMp4Pictures{"h264", "hevc",  "mpeg4",      "av1",
                                                       "vp9",  "mjpeg", "mpeg2video", "mpeg1video"};

// How every re-encoded picture is written.
const std::vector<std::string> kH264Picture{"-c:v",     "libx264", "-preset",         "fast",    "-crf", "20",
                                            "-pix_fmt", "yuv420p", "-metadata:s:v:0", "rotate=0"};

// Sound that starts late, ends early or has nothing in the span is filled
// with silence from the clip's start, and "-t" on the output ends it with
// the picture: a clip lasts its planned length and carries sound all along.
constexpr const char* kSoundFill = "aresample=async=1:first_pts=0,apad";

// The lowest rate a speed change is made regular at: a frame shown longer
// would outlast the clip's span.
constexpr FrameRate kLowestRegularRate{4, 1};

// A sound copied as recorded may start or end this much inside the span:
// the merge fills such a gap with silence where it lies.
constexpr double kSoundCoverSlack = 0.025;

// librubberband's RubberBandOptionEngineFiner (from 3.0). FFmpeg's filter
// has no option of its own for it, but hands the library every option's
// bits together, so it rides on "channels" (whose default is 0).
constexpr long kRubberbandFinerEngine = 0x20000000;

// One black line right or below an odd picture; the rest stays as it was.
constexpr const char* kEvenPad = "pad=ceil(iw/2)*2:ceil(ih/2)*2";

bool holds(const auto& codecs, std::string_view codec) {
    return std::find(codecs.begin(), codecs.end(), codec) != codecs.end();
}

// By the muxer FFmpeg picks for the name, as the output is written with it.
bool is_mp4_output(const std::string& output_path) { return muxer_for_output(output_path) == "mp4"; }

std::string join(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

void append(std::vector<std::string>& args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
}

// The clip's length in the output: the span played at the speed; none when
// a speed applies to a span that is not a time.
std::optional<std::string> output_length(const std::string& duration, std::optional<double> speed_change) {
    if (!speed_change) return duration;
    const auto seconds = parse_time_seconds(duration);
    if (!seconds) return std::nullopt;
    return number_text(*seconds / *speed_change);
}

// Whether the source's sound runs over all of [start, start + duration)
// (or up to where the picture ends, if sooner).
bool sound_covers(const SourceFacts& facts, const std::string& start_time, const std::string& duration) {
    const auto start = parse_time_seconds(start_time);
    const auto length = parse_time_seconds(duration);
    if (!start || !length || !facts.sound_start || !facts.sound_end) return false;
    const double end = std::min(*start + *length, facts.picture_end.value_or(*start + *length));
    return *facts.sound_start <= *start + kSoundCoverSlack && *facts.sound_end >= end - kSoundCoverSlack;
}

}  // namespace

const char* const kAacLayouts = "aformat=channel_layouts=mono|stereo|3.0|4.0|5.0|5.1|7.1(wide)";

std::optional<double> checked_speed_change(std::optional<double> playback_speed) {
    if (!playback_speed) return std::nullopt;
    const double speed = *playback_speed;
    if (!std::isfinite(speed) || speed < 0.05 || speed > 20) {
        throw CommandError(step_failed("无效的 playback_speed", number_text(speed)));
    }
    if (std::fabs(speed - 1) > kSpeedTolerance) return speed;
    return std::nullopt;
}

std::string atempo_chain(double speed) {
    if (std::fabs(speed - 1) < kSpeedTolerance) return "";
    return "atempo=" + number_text(speed);
}

double stretched_sound_lead(double speed) {
    if (speed >= 1) return 0;
    // Measured on librubberband 3.1's finer engine at 48 kHz, beep by
    // beep: 50 ms of the source per unit of stretch, and a little more
    // at the slowest speeds, which spread a start over a longer time
    // (within 5 ms from 0.05 to 0.75).
    const double stretch = 1 / speed - 1;
    return 0.05 * stretch + 0.00014 * stretch * stretch;
}

std::string audio_speed_filters(double speed) {
    if (std::fabs(speed - 1) < kSpeedTolerance) return "";
    const std::string resample = "aresample=" + std::to_string(kAudioRate) + ",";
    if (speed > 1) {
        // atempo's window is 1/24 s of samples as labelled: at half the
        // rate it spans 21 ms, two periods of 100 Hz, and a start moves by
        // at most about that window.
        const std::string half = std::to_string(kAudioRate / 2);
        return resample + "asetrate=" + half + "," + atempo_chain(speed) + ",asetrate=" + std::to_string(kAudioRate);
    }
    const long lead_samples = std::lround(stretched_sound_lead(speed) * kAudioRate);
    // rubberband fails a run whose span holds no sound at all (a sound
    // that ended before it): a little silence after the span's sound gives
    // it samples, and the fill after it covers the rest.
    return resample + "apad=pad_dur=0.5,rubberband=tempo=" + number_text(speed) +
           ":channels=" + std::to_string(kRubberbandFinerEngine) + ",adelay=" + std::to_string(lead_samples) +
           "S:all=1";
}

std::optional<FrameRate> source_frame_rate(const ProbeResult& probe) {
    const bool real_usable = probe.rFpsNum > 0 && probe.rFpsDen > 0;
    const bool average_usable = probe.avgFpsNum > 0 && probe.avgFpsDen > 0;
    const auto rate = [](std::uint32_t num, std::uint32_t den) { return static_cast<double>(num) / den; };
    if (real_usable &&
        !(average_usable && rate(probe.rFpsNum, probe.rFpsDen) > 210 && rate(probe.avgFpsNum, probe.avgFpsDen) < 70)) {
        return FrameRate{probe.rFpsNum, probe.rFpsDen};
    }
    if (average_usable) return FrameRate{probe.avgFpsNum, probe.avgFpsDen};
    return std::nullopt;
}

CopyPlan copy_plan(const SourceFacts& facts, const std::string& output_path, const std::string& start_time,
                   const std::string& duration) {
    const ProbeResult& probe = facts.probe;
    CopyPlan plan;
    plan.sound_track = facts.sound_track;
    plan.odd_size = has_odd_size(probe);
    plan.picture = facts.picture;
    if (!is_mp4_output(output_path)) return plan;
    plan.sound_as_recorded = probe.aCodec == "aac" && sound_covers(facts, start_time, duration);
    // A codec the probe could not name is left to the copy, as before.
    plan.picture_to_h264 = !probe.vCodec.empty() && !holds(kMp4Pictures, probe.vCodec);
    return plan;
}

std::vector<std::string> copy_clip_args(const std::string& video_path, const std::string& start_time,
                                        const std::string& duration, const std::optional<CopyPlan>& plan) {
    std::vector<std::string> args{"-y"};
    const auto start = parse_time_seconds(start_time);
    // The picture from its own seek, on the sound's clock from the start.
    const bool own_picture_input = plan && plan->picture_seek && start;
    if (own_picture_input) {
        append(args, {"-ss", number_text(*plan->picture_seek), "-itsoffset", number_text(*plan->picture_seek - *start),
                      "-format_whitelist", kSourceFormats, "-i", tool_file_arg(video_path)});
    }
    append(args,
           {"-ss", start_time, "-format_whitelist", kSourceFormats, "-i", tool_file_arg(video_path), "-t", duration});
    const std::string sound_input = own_picture_input ? "1" : "0";
    if (!plan) {
        append(args, {"-c", "copy"});
    } else {
        append(args, {"-map", "0:v:0"});
        if (plan->sound_track) append(args, {"-map", sound_input + ":a:" + std::to_string(*plan->sound_track)});
        if (plan->picture_to_h264) {
            std::vector<std::string> filters = leading_picture_filters(plan->picture);
            if (plan->odd_size) filters.emplace_back(kEvenPad);
            if (!filters.empty()) append(args, {"-vf", join(filters, ",")});
            args.insert(args.end(), kH264Picture.begin(), kH264Picture.end());
            const std::vector<std::string> labels = picture_label_args(plan->picture);
            args.insert(args.end(), labels.begin(), labels.end());
        } else {
            append(args, {"-c:v", "copy"});
        }
        // A copied sound would end where the source's does, and none at all
        // is taken from a span it does not reach: such a sound is
        // re-encoded, filled, in channels the merge's encoder takes.
        if (plan->sound_track && plan->sound_as_recorded) {
            // From the span's start, not from the picture's keyframe before
            // it: the sound marks where the span begins in the clip.
            append(args, {"-c:a", "copy", "-copypriorss:a", "0"});
        } else if (plan->sound_track) {
            append(args, {"-c:a", "aac", "-af", std::string(kSoundFill) + "," + kAacLayouts});
        }
    }
    append(args, {"-avoid_negative_ts", "make_zero"});
    return args;
}

std::uint64_t even_size(std::uint32_t size) { return size % 2 == 0 ? size : std::uint64_t{size} + 1; }

bool has_odd_size(const ProbeResult& probe) {
    return probe.width % 2 != 0 || probe.height % 2 != 0 || probe.width == 0 || probe.height == 0;
}

std::vector<std::string> video_filters(const ReencodePlan& plan, std::optional<double> source_start) {
    std::vector<std::string> filters;
    // In microseconds: a time base of one frame (AVI's) would round the
    // start off to a whole frame.
    if (source_start) {
        filters.emplace_back("settb=AVTB");
        if (plan.picture_seek && !plan.picture_lead) filters.push_back("trim=start=" + number_text(*source_start));
        filters.push_back("setpts=max(PTS-" + number_text(*source_start) + "/TB\\,0)");
    }
    // With a target, an HDR picture is tone-mapped after the size step below.
    const bool tone_map_late = plan.target && is_hdr(plan.picture);
    const std::vector<std::string> leading =
        tone_map_late ? scan_filters(plan.picture) : leading_picture_filters(plan.picture);
    filters.insert(filters.end(), leading.begin(), leading.end());
    if (plan.speed_change) filters.push_back("setpts=PTS/" + number_text(*plan.speed_change));
    if (plan.target) {
        const std::string w = std::to_string(even_size(plan.target->width));
        const std::string h = std::to_string(even_size(plan.target->height));
        // FFmpeg's own aspect fitting goes by the stored size; "dar" is the
        // shape as shown, so pixels that are not square are fitted right.
        const std::string wider = "gt(dar," + w + "/" + h + ")";
        const std::string fitted_w = "if(" + wider + "," + w + ",2*round(" + h + "*dar/2))";
        const std::string fitted_h = "if(" + wider + ",2*round(" + w + "/dar/2)," + h + ")";
        if (tone_map_late) {
            // Tone-mapping works in 32-bit float per pixel: a 4K phone angle
            // is brought down to the target's size first, and a picture
            // smaller than the target is enlarged only after it.
            filters.push_back("scale=w='min(iw," + fitted_w + ")':h='min(ih," + fitted_h + ")':flags=lanczos");
            const std::vector<std::string> tone_map = tone_map_filters(plan.picture);
            filters.insert(filters.end(), tone_map.begin(), tone_map.end());
        }
        filters.push_back("scale=w='" + fitted_w + "':h='" + fitted_h + "':flags=lanczos");
        filters.push_back("pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:color=black");
        filters.push_back("setsar=1");
        filters.push_back("fps=" + std::to_string(plan.target->fpsNum) + "/" + std::to_string(plan.target->fpsDen));
        return filters;
    }
    if (plan.odd_size) filters.push_back(kEvenPad);
    if (plan.speed_change && plan.source_rate) {
        const bool too_slow = std::uint64_t{plan.source_rate->num} * kLowestRegularRate.den <
                              std::uint64_t{kLowestRegularRate.num} * plan.source_rate->den;
        const FrameRate rate = too_slow ? kLowestRegularRate : *plan.source_rate;
        filters.push_back("fps=" + std::to_string(rate.num) + "/" + std::to_string(rate.den));
    }
    return filters;
}

std::vector<std::string> reencode_args(const std::string& video_path, const std::string& start_time,
                                       const std::string& duration, const ReencodePlan& plan) {
    const bool silent_track = plan.target && plan.target->ensureAudio && !plan.has_audio;
    const bool audio_out = silent_track || plan.has_audio;

    std::vector<std::string> args{"-y"};
    const auto start = parse_time_seconds(start_time);
    const auto length = parse_time_seconds(duration);
    // FFmpeg moves a seeked input's times back by the start rounded to
    // each stream's own time base: in AVI that is a frame of picture and
    // one of sound (24 ms of MP3), so a clip's picture and sound each began
    // up to half of one away from the span, and a slowed clip multiplied
    // that. The times stay the source's, and the filters take the start off.
    if (start) append(args, {"-copyts", "-start_at_zero"});
    // The picture has an input of its own, seeked before the start, for a
    // held frame or an MPEG-TS keyframe.
    std::optional<double> picture_lead = plan.picture_lead;
    if (!picture_lead && plan.picture_seek && start) picture_lead = *start - *plan.picture_seek;
    const bool own_picture_input = picture_lead && start && length;
    if (own_picture_input) {
        append(args, {"-ss", number_text(*start - *picture_lead), "-t", number_text(*length + *picture_lead),
                      "-format_whitelist", kSourceFormats, "-i", tool_file_arg(video_path)});
    }
    // The sound's input, and the picture's but for one of its own.
    const std::string sound_input = own_picture_input && plan.has_audio ? "1" : "0";
    if (!own_picture_input || plan.has_audio) {
        append(args, {"-ss", start_time, "-t", duration, "-format_whitelist", kSourceFormats, "-i",
                      tool_file_arg(video_path)});
    }
    if (silent_track) append(args, {"-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=48000"});
    append(args, {"-vf", join(video_filters(plan, start), ",")});
    args.insert(args.end(), kH264Picture.begin(), kH264Picture.end());
    const std::vector<std::string> labels = picture_label_args(plan.picture);
    args.insert(args.end(), labels.begin(), labels.end());
    if (audio_out) {
        append(args, {"-c:a", "aac", "-ar", std::to_string(kAudioRate), "-ac", "2"});
        // Silence needs no tempo change, and atempo over anullsrc leaves a
        // constant offset in FFmpeg 5.1 instead of true silence.
        if (!silent_track) {
            const std::string shift = start ? "asetpts=PTS-" + number_text(*start) + "/TB," : "";
            const std::string tempo = plan.speed_change ? audio_speed_filters(*plan.speed_change) + "," : "";
            append(args, {"-af", shift + tempo + kSoundFill});
        }
    }
    if (silent_track) {
        append(args, {"-map", "0:v:0", "-map", "1:a:0", "-shortest"});
    } else if (plan.has_audio) {
        append(args, {"-map", "0:v:0", "-map", sound_input + ":a:" + std::to_string(plan.sound_track) + "?"});
    } else {
        append(args, {"-map", "0:v:0", "-an"});
    }
    // The input's "-t" alone does not end the clip when its sound has no
    // packet in the span: FFmpeg reads on to the end of the file.
    if (const auto length = output_length(duration, plan.speed_change)) append(args, {"-t", *length});
    // No timestamp shift: the muxer's edit list already starts picture and
    // sound at 0, where a shift would start the sound a little before the
    // picture.
    return args;
}

}  // namespace tessaline
