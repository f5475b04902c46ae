#pragma once
// Settings of this program that hold secrets. They come from the
// environment like any setting, are taken out of it at start-up, and are
// never handed on to a child process: FFmpeg, ffprobe and the file manager
// (which outlives us) have no use for them.
#include <array>
#include <string_view>

namespace tessaline {

inline constexpr std::string_view kMarkerKeyVariable = "TESSALINE_MARKER_KEY";

inline constexpr std::array<std::string_view, 1> kWithheldVariables = {kMarkerKeyVariable};

}  // namespace tessaline
