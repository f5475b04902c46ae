#pragma once
// FFmpeg command lines of the clip commands, without the output path (which
// run_and_verify_output appends).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/video/ffmpeg_probe.h"
#include "commands/video/video_records.h"

namespace tessaline {

// The speed that changes the clip, if any: throws CommandError
// "无效的 playback_speed: {}" outside 0.05..20 (or not finite); a speed
// within 0.000001 of 1 is no change.
std::optional<double> checked_speed_change(std::optional<double> playback_speed);

// The atempo filter that speeds the sound up: one stage at the whole speed
// (FFmpeg takes up to 100), which places a sound's start closer than a
// chain of doublings; empty when the speed is 1 (within 0.000001).
std::string atempo_chain(double speed);

// How early a sound slowed to `speed` by FFmpeg's rubberband filter comes
// out, in seconds of output; 0 for a speed of 1 or more.
double stretched_sound_lead(double speed);

// The audio filters that play the sound at the speed at 48 kHz with its
// pitch. Faster: atempo on the samples labelled at half their rate, whose
// 21 ms window keeps tones from 100 Hz and places a start within 15 ms
// (at 48 kHz its 43 ms window put a beep up to 35 ms early). Slower: rubberband with smooth transients
// (its crisp ones smear tones below 250 Hz at 0.5), as atempo's window
// copies a start up to a window times the stretch early (-80 to -160 ms at
// 0.25, varying beep by beep), where rubberband is early by a steady
// amount that a delay of the same length puts back.
std::string audio_speed_filters(double speed);

// How a stream copy takes each stream of a source it knows.
struct CopyPlan {
    // The sound, counted among the source's sound tracks; none: no sound.
    std::optional<std::uint32_t> sound_track;
    // Nor its picture: it is re-encoded as the normalised clip encodes it.
    bool picture_to_h264 = false;
    // The picture has an odd width or height (or an unknown size).
    bool odd_size = false;
    // Its scan and colour, for a picture that is re-encoded.
    PictureTraits picture{};
};

// The copy of a probed source into `output_path`. Only an .mp4 output is
// known to refuse pictures: ProRes among others. (The sound is always
// re-encoded.)
CopyPlan copy_plan(const SourceFacts& facts, const std::string& output_path);

// Copies the streams of [start, start + duration) without re-encoding what
// the output can hold. Without a plan (a source the probe could not read)
// FFmpeg picks the streams itself.
std::vector<std::string> stream_copy_args(const std::string& video_path, const std::string& start_time,
                                          const std::string& duration,
                                          const std::optional<CopyPlan>& plan = std::nullopt);

struct FrameRate {
    std::uint32_t num = 0;
    std::uint32_t den = 1;
};

// The frame rate FFmpeg would give the re-encoded clip of this source: the
// stream's r_frame_rate, or its average when that is missing or is a
// timestamp clock (above 210 with an average below 70); none when neither
// is usable.
std::optional<FrameRate> source_frame_rate(const ProbeResult& probe);

struct ReencodePlan {
    std::optional<NormalizeTarget> target;
    std::optional<double> speed_change;      // from checked_speed_change
    bool has_audio = false;                  // from the re-probe
    std::optional<FrameRate> source_rate{};  // from the re-probe
    std::uint32_t sound_track = 0;           // from the re-probe
    bool odd_size = false;                   // from the re-probe
    PictureTraits picture{};                 // from the re-probe
};

// A picture width or height the encoder takes: the nearest even number, a
// half rounded up (H.264 in 4:2:0 has no odd sizes).
std::uint64_t even_size(std::uint32_t size);

// Whether the probed picture needs padding to an even size; an unknown
// size counts as odd.
bool has_odd_size(const ProbeResult& probe);

// The "-vf" entries: the source's leading picture filters (deinterlacing,
// tone-mapping) first, then the speed, then the target's size, square pixels
// and frame rate. Frames are retimed before they are made regular, so the
// frame-rate step keeps one frame per output period of the sped-up picture;
// a speed change without a target is made regular at the source's rate.
// The picture is fitted into the target by its shape as shown (stored size
// times pixel aspect), in an even frame; without a target an odd picture is
// padded by a line to an even frame. The decoder has already turned the
// picture upright by its display matrix, so no rotation filter is added.
std::vector<std::string> video_filters(const ReencodePlan& plan);

// Re-encodes [start, start + duration) of the source: "-t" is an input
// option of the video, so a speed change plays that span in
// duration ÷ speed.
std::vector<std::string> reencode_args(const std::string& video_path, const std::string& start_time,
                                       const std::string& duration, const ReencodePlan& plan);

}  // namespace tessaline
