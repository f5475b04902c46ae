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
// (at 48 kHz its 43 ms window put a beep up to 35 ms early). Slower:
// rubberband's finer engine, as atempo's window copies a start up to a
// window times the stretch early (-80 to -160 ms at 0.25, varying beep by
// beep), where rubberband is early by a steady amount that a delay of the
// same length puts back. Its older engine, FFmpeg's default, lets a tone
// that starts out of faint noise (any recorded whistle) come out 8 to
// 16 dB too quiet for as long as it lasts.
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
    // The sound is copied as recorded: AAC (what every clip and merge
    // writes, so a merge reads one codec) into an .mp4, over the whole span.
    // Else it is re-encoded to AAC and filled with silence where it is short.
    bool sound_as_recorded = false;
    // Where the picture's own input seeks, earlier than the start (an
    // MPEG-TS source: copy_seek_point); the sound is read from the start.
    std::optional<double> picture_seek{};
};

// The copy of [start, start + duration) of a probed source into
// `output_path`. Only an .mp4 output is known to refuse pictures: ProRes
// among others.
CopyPlan copy_plan(const SourceFacts& facts, const std::string& output_path, const std::string& start_time,
                   const std::string& duration);

// The filter that gives re-encoded sound a channel layout FFmpeg's AAC
// encoder takes, with as many channels where one exists: it refuses a
// layout it does not know ("6 channels") and 5.1(side), which AC-3 sources
// carry.
extern const char* const kAacLayouts;

// The copy clip of [start, start + duration): its streams copied where the
// output holds them as they are, a picture it cannot hold re-encoded, and a
// sound re-encoded unless the plan copies it as recorded. Without a plan (a
// source the probe could not read) FFmpeg picks the streams and copies them.
std::vector<std::string> copy_clip_args(const std::string& video_path, const std::string& start_time,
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
    // The frame on screen at the start began this long before it (a slide
    // show's, a time-lapse's): the picture is read from that frame on and
    // the frame held from the clip's start.
    std::optional<double> picture_lead{};
    // An MPEG-TS source: the keyframe before the start, on the clock "-ss"
    // counts (copy_seek_point). FFmpeg's own seek there lands on any packet
    // and the pictures up to the next keyframe would be lost, so the picture
    // is read from this point and the frames before the start are trimmed.
    std::optional<double> picture_seek{};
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
// a speed change without a target is made regular at the source's rate, at
// least 4 frames a second, so that a slide show's clip ends with its span.
// The span's start on the source's clock (`source_start`) is taken off
// first, a frame on screen at it held from 0.
// The picture is fitted into the target by its shape as shown (stored size
// times pixel aspect), in an even frame; without a target an odd picture is
// padded by a line to an even frame. The decoder has already turned the
// picture upright by its display matrix, so no rotation filter is added.
std::vector<std::string> video_filters(const ReencodePlan& plan, std::optional<double> source_start = std::nullopt);

// Re-encodes [start, start + duration) of the source: "-t" is an input
// option of the video, so a speed change plays that span in
// duration ÷ speed. With a picture lead the picture is a second input of
// the source, from the frame on screen at the start. A start that is a
// time is taken off picture and sound on the source's own clock, exactly.
std::vector<std::string> reencode_args(const std::string& video_path, const std::string& start_time,
                                       const std::string& duration, const ReencodePlan& plan);

}  // namespace tessaline
