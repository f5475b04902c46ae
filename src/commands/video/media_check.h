#pragma once
// What FFmpeg's own libraries say about a media file, in this process: a
// check costs a fraction of a tool's start-up. Nothing here decodes, cuts,
// encodes or joins; that stays with the FFmpeg child. The libraries are
// loaded on the first check, so a program that never checks a file (the
// window before its first run) never maps them.
#include <optional>
#include <string>

namespace tessaline {

// What reading a file's packets back found about its first video stream.
struct VideoReadBack {
    // Why the file shows no video frame, or nothing when it shows one: as
    // video_frame_problem gives it.
    std::optional<std::string> problem;
    // With a span asked for: from the first shown picture to the end of the
    // last one, in seconds; none when the packets carry no timestamps.
    std::optional<double> shown_seconds;
    // The longest time one picture of those read is shown, in seconds (0
    // when unknown), at most a quarter of a second.
    double frame_seconds = 0;
    // With a span asked for: where the shown pictures start and end, and
    // where the first sound packet starts, in seconds on the file's clock;
    // none when unknown (or without sound).
    std::optional<double> picture_start;
    std::optional<double> picture_end;
    std::optional<double> sound_start;
};

// Reads the packets of the file at `path`, decoding nothing. A video frame
// shows when the first video stream has a keyframe with data and, from it
// on, a packet with data that no edit list hides, within a budget of
// packets larger than a whole group of pictures: a player starts decoding
// at such a keyframe and shows that packet's picture. With `measure_span`
// every packet is read to find where the shown pictures end (and the first
// sound packet, to find where the span starts); without, the read stops at
// the first shown packet. An MP4 or MOV file's index lets the read skip its
// middle: its head is read until the first pictures and sound are known,
// then its last seconds; a file whose data ends before those is read whole.
VideoReadBack read_back_video(const std::string& path, bool measure_span);

// Where the video frame on screen at `at_seconds` (on the clock "-ss"
// counts, from the file's start time) of the file at `path` starts, from
// its packets; none when the file cannot be read there.
std::optional<double> frame_start_at(const std::string& path, double at_seconds);

// Where FFmpeg must seek an MPEG-TS file at `path` (on the clock "-ss"
// counts) for a stream copy to start at the keyframe before `at_seconds`:
// that keyframe's decode time, a millisecond earlier. FFmpeg's own seek in
// a file without an index lands on any packet and the copy then starts at
// the keyframe after. None for other containers, whose index finds the
// keyframe, or when none is found.
std::optional<double> copy_seek_point(const std::string& path, double at_seconds);

// Why the file at `path` shows no video frame, or nothing when it shows one.
// The file is opened as a local file only, and only as one of the containers
// a video may be read as (source_formats.h). Gives FFmpeg's error text when
// the file cannot be opened or read, and "" when it is read but shows no
// video frame.
std::optional<std::string> video_frame_problem(const std::string& path);

// The name of the muxer FFmpeg chooses for an output called `path` (by its
// extension, as FFmpeg does), or nothing when no muxer takes that name.
std::optional<std::string> muxer_for_output(const std::string& path);

// Loads FFmpeg's libraries of the build's versions, as the first check of a
// file does; throws "无法加载 FFmpeg 库: {cause}" when they cannot be.
void load_libav();

}  // namespace tessaline
