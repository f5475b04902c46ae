#pragma once
// The filters every re-encode runs first on a source's frames, so that an
// 8-bit H.264 clip shows what a viewer expects: whole frames from an
// interlaced camera, and SDR BT.709 from an HDR phone.
#include <string>
#include <vector>

#include "commands/video/ffmpeg_probe.h"

namespace tessaline {

// PQ or HLG: the picture needs tone-mapping before it fits 8-bit BT.709.
bool is_hdr(const PictureTraits& picture);

// Deinterlacing, with a detection first when the probe could not tell the
// scan; empty for a progressive picture.
std::vector<std::string> scan_filters(const PictureTraits& picture);

// Tone-mapping of an HDR picture to SDR BT.709, in 32-bit float at the
// size it is given; empty for an SDR picture.
std::vector<std::string> tone_map_filters(const PictureTraits& picture);

// Deinterlacing (with a detection first when the probe could not tell the
// scan), then tone-mapping of an HDR picture to SDR BT.709; empty for a
// progressive SDR picture.
std::vector<std::string> leading_picture_filters(const PictureTraits& picture);

// Output options that label a tone-mapped picture BT.709; empty when the
// picture keeps its own colours.
std::vector<std::string> picture_label_args(const PictureTraits& picture);

}  // namespace tessaline
