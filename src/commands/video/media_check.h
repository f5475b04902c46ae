#pragma once
// What FFmpeg's own libraries say about a media file, in this process: a
// check costs a fraction of a tool's start-up. Nothing here cuts, encodes or
// joins; that stays with the FFmpeg child.
#include <optional>
#include <string>

namespace tessaline {

// Why the file at `path` shows no video frame, or nothing when it shows one.
// The file is opened as a local file only, and only as one of the containers
// a video may be read as (source_formats.h). The first video stream is
// decoded until its first shown frame comes out, past any leading packets an
// edit list hides, for at most a budget of packets larger than a whole
// group of pictures; a long file is never decoded whole. Gives FFmpeg's
// error text when the file cannot be opened or read, and "" when it is read
// but shows no video frame.
std::optional<std::string> video_frame_problem(const std::string& path);

// The name of the muxer FFmpeg chooses for an output called `path` (by its
// extension, as FFmpeg does), or nothing when no muxer takes that name.
std::optional<std::string> muxer_for_output(const std::string& path);

}  // namespace tessaline
