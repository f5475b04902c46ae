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
    // The longest time one picture is shown, in seconds (0 when unknown).
    double frame_seconds = 0;
};

// Reads the packets of the file at `path`, decoding nothing. A video frame
// shows when the first video stream has a keyframe with data and, from it
// on, a packet with data that no edit list hides, within a budget of
// packets larger than a whole group of pictures: a player starts decoding
// at such a keyframe and shows that packet's picture. With `measure_span`
// every packet is read to find where the shown pictures end; without, the
// read stops at the first shown packet.
VideoReadBack read_back_video(const std::string& path, bool measure_span);

// Why the file at `path` shows no video frame, or nothing when it shows one.
// The file is opened as a local file only, and only as one of the containers
// a video may be read as (source_formats.h). Gives FFmpeg's error text when
// the file cannot be opened or read, and "" when it is read but shows no
// video frame.
std::optional<std::string> video_frame_problem(const std::string& path);

// The name of the muxer FFmpeg chooses for an output called `path` (by its
// extension, as FFmpeg does), or nothing when no muxer takes that name.
std::optional<std::string> muxer_for_output(const std::string& path);

}  // namespace tessaline
