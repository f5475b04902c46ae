#pragma once
// The containers a source video or a clip may be read as. Anything else, above
// all playlists and lists that name other files (HLS, concat, image
// sequences), is refused when FFmpeg, ffprobe or the read-back opens it.
namespace tessaline {

// FFmpeg's demuxer names, in the form of its "format_whitelist" option: an
// entry matches a demuxer whose comma-separated name holds it ("mov" matches
// "mov,mp4,m4a,3gp,3g2,mj2"; "matroska" matches "matroska,webm").
inline constexpr const char* kSourceFormats = "mov,matroska,avi,asf,flv,mpegts";

}  // namespace tessaline
