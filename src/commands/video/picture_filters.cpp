#include "commands/video/picture_filters.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tessaline {

namespace {

// Labels go into the filter text, so only names zscale knows pass; anything
// else falls back to what HDR phones write.
constexpr std::array<std::string_view, 6> kPrimaries{"bt2020", "bt709", "smpte432", "smpte431", "bt470bg", "smpte170m"};
constexpr std::array<std::string_view, 5> kMatrices{"bt2020nc", "bt2020c", "bt709", "bt470bg", "smpte170m"};
constexpr std::array<std::string_view, 2> kRanges{"tv", "pc"};

std::string known_or(const auto& names, const std::string& name, const char* fallback) {
    return std::find(names.begin(), names.end(), name) != names.end() ? name : fallback;
}

// One output frame per input frame, so the frame rate the clip was planned
// with stays.
std::string deinterlace_all(const char* parity) {
    return std::string("bwdif=mode=send_frame:parity=") + parity + ":deint=all";
}

}  // namespace

bool is_hdr(const PictureTraits& picture) {
    return picture.color_transfer == "smpte2084" || picture.color_transfer == "arib-std-b67";
}

std::vector<std::string> scan_filters(const PictureTraits& picture) {
    std::vector<std::string> filters;
    switch (picture.field_order) {
        case FieldOrder::progressive:
            break;
        case FieldOrder::top_first:
            filters.push_back(deinterlace_all("tff"));
            break;
        case FieldOrder::bottom_first:
            filters.push_back(deinterlace_all("bff"));
            break;
        case FieldOrder::interlaced:
            // FFmpeg's names for the coded and shown order of "tb" and "bt"
            // are read both ways by writers; the frames' own flags decide.
            filters.push_back(deinterlace_all("auto"));
            break;
        case FieldOrder::unknown:
            // idet marks each frame interlaced or progressive by its
            // content, and only the frames it marks interlaced are
            // deinterlaced.
            filters.emplace_back("idet");
            filters.emplace_back("bwdif=mode=send_frame:parity=auto:deint=interlaced");
            break;
    }
    return filters;
}

std::vector<std::string> tone_map_filters(const PictureTraits& picture) {
    std::vector<std::string> filters;
    if (is_hdr(picture)) {
        // Light in nits over 100, tone-mapped in BT.709 primaries, back to
        // BT.709 video levels. The input is named from the probe, as a
        // decoder may not carry the container's labels onto its frames.
        filters.push_back("zscale=tin=" + picture.color_transfer +
                          ":pin=" + known_or(kPrimaries, picture.color_primaries, "bt2020") +
                          ":min=" + known_or(kMatrices, picture.color_space, "bt2020nc") +
                          ":rin=" + known_or(kRanges, picture.color_range, "tv") + ":t=linear:npl=100");
        filters.emplace_back("format=gbrpf32le");
        filters.emplace_back("zscale=p=bt709");
        filters.emplace_back("tonemap=tonemap=hable:desat=0");
        filters.emplace_back("zscale=t=bt709:m=bt709:r=tv");
        filters.emplace_back("format=yuv420p");
    }
    return filters;
}

std::vector<std::string> leading_picture_filters(const PictureTraits& picture) {
    std::vector<std::string> filters = scan_filters(picture);
    const std::vector<std::string> tone_map = tone_map_filters(picture);
    filters.insert(filters.end(), tone_map.begin(), tone_map.end());
    return filters;
}

std::vector<std::string> picture_label_args(const PictureTraits& picture) {
    if (!is_hdr(picture)) return {};
    return {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv"};
}

}  // namespace tessaline
