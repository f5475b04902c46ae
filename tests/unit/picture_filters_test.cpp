// The filters that lead every re-encode of a source: deinterlacing and
// HDR tone-mapping, and where they stand in the command lines.
#include "commands/video/picture_filters.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "commands/video/ffmpeg_clip_args.h"

namespace tessaline {
namespace {

using Args = std::vector<std::string>;

// Builds an HDR picture with BT.2020 primaries and matrix at "tv" range, varying only transfer and
// field order; the braces follow PictureTraits' member order (field order, primaries, transfer,
// matrix, range), as the zscale cases below confirm.
PictureTraits hdr(std::string transfer, FieldOrder order = FieldOrder::progressive) {
    return {order, "bt2020", std::move(transfer), "bt2020nc", "tv"};
}

// A picture with only its scan set and every colour label left at its default, so it can draw scan
// filters but no tone-mapping.
PictureTraits scan(FieldOrder order) {
    PictureTraits picture;
    picture.field_order = order;
    return picture;
}

// Returns the argument after the first occurrence of option, or "(none)" when the option is absent
// or is the last argument, so a missing value compares as a plain string and nothing reads past
// the end.
std::string value_after(const Args& args, const std::string& option) {
    const auto found = std::find(args.begin(), args.end(), option);
    return found == args.end() || found + 1 == args.end() ? "(none)" : *(found + 1);
}

// The stages expected after every linearising zscale: 32-bit float planar RGB, primaries moved to
// BT.709, Hable tone-mapping with no desaturation, BT.709 transfer and matrix at tv range, then
// back to 8-bit 4:2:0.
const Args kToneMapTail{"format=gbrpf32le", "zscale=p=bt709", "tonemap=tonemap=hable:desat=0",
                        "zscale=t=bt709:m=bt709:r=tv", "format=yuv420p"};

TEST(PictureFilters, DeinterlaceByTheProbedScanThenToneMapHdr) {
    // Appends the shared tone-map stages to a case's own leading filters, so each HDR case lists
    // only what differs.
    const auto with_tail = [](Args head) {
        head.insert(head.end(), kToneMapTail.begin(), kToneMapTail.end());
        return head;
    };
    // Each case pairs a probed picture with the exact filter list expected; an empty list means no
    // leading filter at all.
    struct {
        PictureTraits picture;
        Args filters;
    } cases[] = {
        {{}, {}},
        {{FieldOrder::progressive, "bt709", "bt709", "bt709", "tv"}, {}},
        // SDR in wide-gamut primaries is labelled right as it is.
        {{FieldOrder::progressive, "bt2020", "bt2020-10", "bt2020nc", "tv"}, {}},
        {scan(FieldOrder::top_first), {"bwdif=mode=send_frame:parity=tff:deint=all"}},
        {scan(FieldOrder::bottom_first), {"bwdif=mode=send_frame:parity=bff:deint=all"}},
        {scan(FieldOrder::interlaced), {"bwdif=mode=send_frame:parity=auto:deint=all"}},
        {scan(FieldOrder::unknown), {"idet", "bwdif=mode=send_frame:parity=auto:deint=interlaced"}},
        {hdr("smpte2084"), with_tail({"zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:npl=100"})},
        {hdr("arib-std-b67", FieldOrder::bottom_first),
         with_tail({"bwdif=mode=send_frame:parity=bff:deint=all",
                    "zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc:rin=tv:t=linear:npl=100"})},
        // Labels the probe lacks, or that zscale would not take (or that
        // would reach into the filter text), fall back to a phone's.
        {{FieldOrder::progressive, "", "smpte2084", "", ""},
         with_tail({"zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:npl=100"})},
        {{FieldOrder::progressive, "bt2020:npl=1,drawtext=text=x", "arib-std-b67", "ictcp", "jpeg"},
         with_tail({"zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc:rin=tv:t=linear:npl=100"})},
        {{FieldOrder::progressive, "smpte432", "smpte2084", "bt709", "pc"},
         with_tail({"zscale=tin=smpte2084:pin=smpte432:min=bt709:rin=pc:t=linear:npl=100"})},
    };
    // Filters must match exactly, and output labels must appear exactly when the picture counts as
    // HDR, so no SDR case, the wide-gamut one included, is relabelled; the case index goes into
    // each failure message.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(leading_picture_filters(cases[i].picture), cases[i].filters) << "case " << i;
        const Args labels = picture_label_args(cases[i].picture);
        EXPECT_EQ(labels.empty(), !is_hdr(cases[i].picture)) << "case " << i;
    }
    // Whatever the HDR input, the output is labelled BT.709 at tv range throughout, matching what
    // the tone-map tail converts to.
    EXPECT_EQ(picture_label_args(hdr("smpte2084")),
              (Args{"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv"}));
}

TEST(PictureFilters, LeadEveryReencodeAndLabelItsOutput) {
    // Top-field-first PQ, so a deinterlacer and the tone-map chain both lead.
    const PictureTraits picture = hdr("smpte2084", FieldOrder::top_first);
    const Args leading = leading_picture_filters(picture);
    // True when the -vf chain begins with every leading filter in order, each followed by a comma
    // because more filters follow; rfind from position 0 is a prefix test.
    const auto starts_with_leading = [&](const std::string& chain) {
        std::string expected;
        for (const std::string& filter : leading) expected += filter + ",";
        return chain.rfind(expected, 0) == 0;
    };

    // One plan scales to a 1280x720 target at 25 fps and one has no target; both carry 2.0, which
    // must show up as setpts=PTS/2.
    for (const ReencodePlan& plan :
         {ReencodePlan{NormalizeTarget{1280, 720, 25, 1, true}, 2.0, true, FrameRate{25, 1}, 0, false, picture},
          ReencodePlan{std::nullopt, 2.0, true, FrameRate{25, 1}, 0, true, picture}}) {
        const Args args = reencode_args("/v/phone.mov", "S", "D", plan);
        const std::string chain = value_after(args, "-vf");
        if (plan.target) {
            // Scaled down to the target before the float tone-mapping stages.
            const std::string scan = scan_filters(picture).front() + ",";
            EXPECT_EQ(chain.rfind(scan, 0), 0u) << chain;
            // The downscale is found by its "min(iw," start, which keeps the width at or below the
            // source's.
            const std::size_t shrink = chain.find("scale=w='min(iw,");
            const std::size_t tone_map = chain.find(tone_map_filters(picture).front());
            EXPECT_LT(shrink, tone_map) << chain;
            // Needed because npos is greater than any position: a missing tone-map stage would
            // otherwise pass the ordering check above.
            EXPECT_NE(tone_map, std::string::npos) << chain;
        } else {
            EXPECT_TRUE(starts_with_leading(chain)) << chain;
        }
        // Surrounded by commas, so the speed change must sit in the middle of the chain, after the
        // leading filters.
        EXPECT_NE(chain.find(",setpts=PTS/2,"), std::string::npos) << chain;
        // Both plans leave 8-bit 4:2:0 labelled BT.709, the format the tone-map tail ends in.
        EXPECT_EQ(value_after(args, "-pix_fmt"), "yuv420p");
        EXPECT_EQ(value_after(args, "-color_primaries"), "bt709");
        EXPECT_EQ(value_after(args, "-color_trc"), "bt709");
    }

    // The copy into .mp4 re-encodes a picture MP4 cannot hold with the same
    // leading filters; a picture it can hold is copied as it is, HDR kept.
    SourceFacts facts;
    facts.probe.vCodec = "prores";
    // An odd width: the expected chain ends with a pad to even sizes, e.g. ceil(1919/2)*2 = 1920,
    // while 1080 stays 1080.
    facts.probe.width = 1919;
    facts.probe.height = 1080;
    facts.picture = picture;
    const Args converted = copy_clip_args("/v/phone.mov", "S", "D", copy_plan(facts, "/o/clip.mp4", "S", "D"));
    // Expected -vf: every leading filter, then the pad, all one comma-joined chain.
    EXPECT_EQ(value_after(converted, "-vf"), [&] {
        std::string chain;
        for (const std::string& filter : leading) chain += filter + ",";
        return chain + "pad=ceil(iw/2)*2:ceil(ih/2)*2";
    }());
    EXPECT_EQ(value_after(converted, "-color_trc"), "bt709");

    // Same HDR picture in HEVC: stream-copied, so neither a filter chain nor colour labels are
    // written.
    facts.probe.vCodec = "hevc";
    const Args copied = copy_clip_args("/v/phone.mov", "S", "D", copy_plan(facts, "/o/clip.mp4", "S", "D"));
    EXPECT_EQ(value_after(copied, "-c:v"), "copy");
    EXPECT_EQ(value_after(copied, "-vf"), "(none)");
    EXPECT_EQ(value_after(copied, "-color_trc"), "(none)");

    // A DV camera's copy into .mp4 is deinterlaced; an unknown scan is
    // judged by its pictures first.
    facts.probe.vCodec = "dvvideo";
    facts.probe.width = 720;
    facts.probe.height = 576;
    // A 720x576 DV source with unknown scan gets the same idet-then-bwdif chain as the
    // unknown-scan case above, deinterlacing only frames idet flags.
    facts.picture = scan(FieldOrder::unknown);
    EXPECT_EQ(value_after(copy_clip_args("/v/dv.avi", "S", "D", copy_plan(facts, "/o/clip.mp4", "S", "D")), "-vf"),
              "idet,bwdif=mode=send_frame:parity=auto:deint=interlaced");
}

}  // namespace
}  // namespace tessaline
