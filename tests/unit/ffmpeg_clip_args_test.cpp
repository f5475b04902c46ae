// The clip commands' FFmpeg command lines, speed and target reading.
#include "commands/video/ffmpeg_clip_args.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "base/command_error.h"
#include "commands/command_table.h"
#include "commands/video/ffmpeg_numbers.h"
#include "commands/video/source_formats.h"
#include "support/recording_responder.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// The space and apostrophe in the name check that the path travels as one argument without
// quoting; kVideoArg is how that path is expected to appear after -i, with the file: prefix.
const std::string kVideo = "/videos/match it's.mp4";
const std::string kVideoArg = "file:/videos/match it's.mp4";

// Returns the position of the first element equal to item, or -1 when there is none. Callers read
// the option's value at the next position, so an absent option would send them to args[0] rather
// than fail.
std::ptrdiff_t index_of(const Args& args, const std::string& item) {
    auto found = std::find(args.begin(), args.end(), item);
    return found == args.end() ? -1 : found - args.begin();
}

// Without a CopyPlan every stream is copied as it is. The seek and the format whitelist come
// before -i, where FFmpeg applies them to that input, while -t after it limits the output to 12
// seconds.
TEST(ClipArgs, StreamCopyCutsTheSpanWithoutReencoding) {
    EXPECT_EQ(copy_clip_args(kVideo, "00:01:02.500", "00:00:12.000"),
              (Args{"-y", "-ss", "00:01:02.500", "-format_whitelist", kSourceFormats, "-i", kVideoArg, "-t",
                    "00:00:12.000", "-c", "copy", "-avoid_negative_ts", "make_zero"}));
}

TEST(ClipArgs, AKnownSourceIsCopiedStreamByStreamAsTheOutputCanHoldIt) {
    // aresample with async=1 and first_pts=0 fits the samples to their timestamps from zero, apad
    // appends silence after the sound ends, and aformat keeps the channel layout to one of those
    // listed; this chain follows every aac re-encode below.
    const std::string kFilledSound =
        "aresample=async=1:first_pts=0,apad,aformat=channel_layouts=mono|stereo|3.0|4.0|5.0|5.1|7.1(wide)";
    // The start and duration texts "S" and "D" are expected back unchanged, so the copy line
    // passes them on without reading them as times.
    const Args head{"-y", "-ss", "S", "-format_whitelist", kSourceFormats, "-i", kVideoArg, "-t", "D"};
    const Args h264{"-c:v",     "libx264", "-preset",         "fast",    "-crf", "20",
                    "-pix_fmt", "yuv420p", "-metadata:s:v:0", "rotate=0"};
    // Builds the expected line: the shared head, the case's stream and codec groups, then the
    // closing -avoid_negative_ts make_zero.
    auto line = [&](Args middle) {
        Args args = head;
        args.insert(args.end(), middle.begin(), middle.end());
        args.insert(args.end(), {"-avoid_negative_ts", "make_zero"});
        return args;
    };
    auto with = [](Args a, const Args& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each plan lists, in order, the sound track, picture_to_h264, odd_size, an empty fourth
    // initialiser and the as-recorded sound flag. Traced: track 1 maps 0:a:1; no track maps the
    // picture alone with no sound codec; odd_size adds the even-size pad only together with the
    // H.264 re-encode, never to a copied picture; the fifth flag swaps the aac chain for -c:a copy
    // with -copypriorss:a 0.
    struct {
        CopyPlan plan;
        Args expected;
    } cases[] = {
        {{1, false, false},
         line({"-map", "0:v:0", "-map", "0:a:1", "-c:v", "copy", "-c:a", "aac", "-af", kFilledSound})},
        {{std::nullopt, false, false}, line({"-map", "0:v:0", "-c:v", "copy"})},
        {{0, false, true},
         line({"-map", "0:v:0", "-map", "0:a:0", "-c:v", "copy", "-c:a", "aac", "-af", kFilledSound})},
        {{0, true, false},
         line(with(with({"-map", "0:v:0", "-map", "0:a:0"}, h264), {"-c:a", "aac", "-af", kFilledSound}))},
        {{0, true, true},
         line(with(with({"-map", "0:v:0", "-map", "0:a:0", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"}, h264),
                   {"-c:a", "aac", "-af", kFilledSound}))},
        {{0, false, false, {}, true},
         line({"-map", "0:v:0", "-map", "0:a:0", "-c:v", "copy", "-c:a", "copy", "-copypriorss:a", "0"})},
        {{0, true, false, {}, true},
         line(with(with({"-map", "0:v:0", "-map", "0:a:0"}, h264), {"-c:a", "copy", "-copypriorss:a", "0"}))},
    };
    // The index in the message tells which case failed, since these cases carry no names.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(copy_clip_args(kVideo, "S", "D", cases[i].plan), cases[i].expected) << "case " << i;
    }
}

TEST(ClipArgs, AnMp4OutputConvertsOnlyTheCodecsMp4CannotHold) {
    // Builds facts whose sound track is 1 whenever a sound codec is given, so the plan is expected
    // to keep that track.
    auto facts = [](std::string picture, std::optional<std::string> sound, std::uint32_t width = 1920) {
        SourceFacts f;
        f.probe.vCodec = std::move(picture);
        f.probe.width = width;
        f.probe.height = 1080;
        f.probe.hasAudio = sound.has_value();
        f.probe.aCodec = std::move(sound);
        if (f.probe.hasAudio) f.sound_track = 1;
        return f;
    };
    // Only H.264 and HEVC pictures stay as they are in an .mp4; ProRes and WMV2 are turned to
    // H.264. odd_size is set only alongside that conversion, as for the 853-wide ProRes. The
    // extension is compared without regard to case and only on the last part of the name, so
    // clip.mp4.mkv and a folder called o.mp4 do not count as MP4.
    struct {
        SourceFacts facts;
        std::string output;
        bool picture_to_h264, odd_size;
    } cases[] = {
        {facts("h264", "aac"), "/o/clip.mp4", false, false},
        {facts("hevc", "opus"), "/o/clip.mp4", false, false},
        {facts("h264", "pcm_s16be"), "/o/clip.mp4", false, false},
        {facts("h264", "pcm_s24le"), "/o/CLIP.MP4", false, false},
        {facts("h264", "flac"), "/o/clip.mp4", false, false},
        {facts("prores", "aac"), "/o/clip.mp4", true, false},
        {facts("prores", "pcm_s16le", 853), "/o/clip.mp4", true, true},
        {facts("wmv2", "wmav2"), "/o/clip.mp4", true, false},
        {facts("prores", std::nullopt), "/o/clip.mp4", true, false},
        // Other containers hold what the source holds, as far as known here.
        {facts("prores", "pcm_s16be"), "/o/clip.mov", false, false},
        {facts("prores", "pcm_s16be"), "/o/clip.mp4.mkv", false, false},
        {facts("prores", "pcm_s16be"), "/o.mp4/clip", false, false},
        // A codec the probe could not name is left to the copy.
        {facts("", ""), "/o/clip.mp4", false, false},
    };
    for (const auto& c : cases) {
        const CopyPlan plan = copy_plan(c.facts, c.output, "0", "1");
        const std::string label = c.facts.probe.vCodec + "/" + c.facts.probe.aCodec.value_or("-") + " " + c.output;
        // The sound track is expected back unchanged in every case, whatever the codecs and
        // container.
        EXPECT_EQ(plan.sound_track, c.facts.sound_track) << label;
        EXPECT_EQ(plan.picture_to_h264, c.picture_to_h264) << label;
        EXPECT_EQ(plan.odd_size, c.odd_size) << label;
    }
}

TEST(ClipArgs, OnlyAacThatCoversTheSpanIsCopiedAsRecorded) {
    // AAC over [0.5, 10.5) of a picture of [0, 10).
    auto facts = [](std::string sound, std::optional<double> start = 0.5, std::optional<double> end = 10.5) {
        SourceFacts f;
        f.probe.vCodec = "h264";
        f.probe.width = 320;
        f.probe.height = 180;
        f.probe.hasAudio = true;
        f.probe.aCodec = std::move(sound);
        f.sound_track = 0;
        f.sound_start = start;
        f.sound_end = end;
        f.picture_end = 10;
        return f;
    };
    const struct {
        std::string label;
        SourceFacts facts;
        std::string output, start, duration;
        bool as_recorded;
    } cases[] = {
        {"inside the sound", facts("aac"), "/o/clip.mp4", "00:00:02.000", "00:00:03.000", true},
        {"from its first sample", facts("aac"), "/o/clip.mp4", "0.5", "2", true},
        {"up to the picture's end", facts("aac", 0.5, 10), "/o/clip.mp4", "8", "5", true},
        {"before the sound starts", facts("aac"), "/o/clip.mp4", "0.4", "2", false},
        {"past the sound's end", facts("aac", 0.5, 9), "/o/clip.mp4", "8", "1.5", false},
        {"a sound of unknown span", facts("aac", std::nullopt, std::nullopt), "/o/clip.mp4", "2", "1", false},
        {"a span that is no time", facts("aac"), "/o/clip.mp4", "2", "one", false},
        {"AC-3", facts("ac3"), "/o/clip.mp4", "2", "1", false},
        {"MP3", facts("mp3"), "/o/clip.mp4", "2", "1", false},
        {"into a .mov", facts("aac"), "/o/clip.mov", "2", "1", false},
    };
    // The span [start, start + duration) must lie within the sound's known span, but only up to
    // the picture's end: 8 + 5 reaches 13, past a sound ending at 10, and still counts because the
    // picture also ends at 10, while [8, 9.5) against a sound ending at 9 does not. A start of 0.4
    // before the first sample, an unknown span, a duration that does not read as a time, AC-3, MP3
    // and a .mov output all leave sound_as_recorded false.
    for (const auto& c : cases) {
        EXPECT_EQ(copy_plan(c.facts, c.output, c.start, c.duration).sound_as_recorded, c.as_recorded) << c.label;
    }
}

TEST(ClipArgs, PathsReachFFmpegAsAbsoluteFiles) {
    // Names that FFmpeg would otherwise read as an option or a protocol.
    char* cwd = ::getcwd(nullptr, 0);
    const std::string here = cwd;
    std::free(cwd);
    auto input_of = [](const Args& args) { return args[index_of(args, "-i") + 1]; };
    // Each relative name is expected joined to the working directory and prefixed with file:, so
    // -x.mp4 cannot be taken as an option, nor pipe:1 or concat: as a protocol, and sub/clip.mp4
    // keeps its folder.
    for (const std::string name : {"-x.mp4", "pipe:1", "concat:a.mp4|b.mp4", "sub/clip.mp4"}) {
        EXPECT_EQ(input_of(copy_clip_args(name, "0", "1")), "file:" + here + "/" + name);
    }
    // An absolute path only gains the prefix.
    EXPECT_EQ(input_of(copy_clip_args("/abs/-x.mp4", "0", "1")), "file:/abs/-x.mp4");
}

TEST(ClipArgs, ReencodingWithTargetSpeedAndSilentTrack) {
    // Target 1920x1080 at 30/1 with ensureAudio, speed 2, and a source without sound.
    const ReencodePlan plan{NormalizeTarget{1920, 1080, 30, 1, true}, 2.0, false};
    // Traced: the start 00:00:05.000 comes back as the 5 seconds that setpts subtracts from the
    // kept timestamps, clamped at 0, before the speed halves them. With no sound of its own,
    // ensureAudio brings in the anullsrc input, mapped as 1:a:0 and cut by -shortest. The scale
    // keeps the display aspect ratio inside 1920x1080 with even sides, pad centres it on black,
    // and the last -t 5 is the 10 seconds read divided by 2.
    EXPECT_EQ(reencode_args(kVideo, "00:00:05.000", "00:00:10.000", plan),
              (Args{"-y",
                    "-copyts",
                    "-start_at_zero",
                    "-ss",
                    "00:00:05.000",
                    "-t",
                    "00:00:10.000",
                    "-format_whitelist",
                    kSourceFormats,
                    "-i",
                    kVideoArg,
                    "-f",
                    "lavfi",
                    "-i",
                    "anullsrc=channel_layout=stereo:sample_rate=48000",
                    "-vf",
                    "settb=AVTB,setpts=max(PTS-5/TB\\,0),setpts=PTS/2,"
                    "scale=w='if(gt(dar,1920/1080),1920,2*round(1080*dar/2))':"
                    "h='if(gt(dar,1920/1080),2*round(1920/dar/2),1080)':flags=lanczos,"
                    "pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,fps=30/1",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "fast",
                    "-crf",
                    "20",
                    "-pix_fmt",
                    "yuv420p",
                    "-metadata:s:v:0",
                    "rotate=0",
                    "-c:a",
                    "aac",
                    "-ar",
                    "48000",
                    "-ac",
                    "2",
                    "-map",
                    "0:v:0",
                    "-map",
                    "1:a:0",
                    "-shortest",
                    "-t",
                    "5"}));
}

TEST(ClipArgs, DurationLimitsTheSourceReadAndTheOutputLength) {
    // "-t" before "-i": the clip covers [start, start + duration) of the
    // source whatever the speed; the last "-t" ends the output at
    // duration ÷ speed, also where the sound has nothing in the span.
    const struct {
        ReencodePlan plan;
        std::string duration, length;
    } cases[] = {
        {ReencodePlan{std::nullopt, 4.0, true}, "00:00:03.000", "0.75"},
        {ReencodePlan{std::nullopt, 0.25, true}, "00:01:00.500", "242"},
        {ReencodePlan{NormalizeTarget{640, 360, 25, 1, true}, std::nullopt, false}, "00:00:03.000", "00:00:03.000"},
    };
    // Traced: 3 s read at speed 4 lasts 0.75 s, 60.5 s at speed 0.25 lasts 242 s, and without a
    // speed the duration text is repeated as given.
    for (const auto& c : cases) {
        const Args args = reencode_args(kVideo, "00:00:01.000", c.duration, c.plan);
        // index_of finds the first -t, which must be the read limit before -i.
        const auto t = index_of(args, "-t");
        ASSERT_GE(t, 0);
        EXPECT_EQ(args[t + 1], c.duration);
        EXPECT_LT(t, index_of(args, "-i"));
        EXPECT_EQ(std::count(args.begin(), args.end(), "-t"), 2);
        EXPECT_EQ(args[args.size() - 2], "-t");
        EXPECT_EQ(args.back(), c.length);
    }
}

// One reencode_args case: target, speed and has_audio go into the plan; silent_input, filters,
// audio and map describe the line expected from them.
struct GroupCase {
    std::optional<NormalizeTarget> target;
    std::optional<double> speed;
    bool has_audio;
    bool silent_input;
    std::string filters;
    Args audio;  // groups between the video codec group and the map group
    Args map;
};

TEST(ClipArgs, GroupsFollowTargetAudioAndSpeed) {
    // The filters a 320x240 target at 30000/1001 adds after any speed filter.
    const std::string t =
        "scale=w='if(gt(dar,320/240),320,2*round(240*dar/2))':h='if(gt(dar,320/240),2*round(320/dar/2),240)':"
        "flags=lanczos,pad=320:240:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,fps=30000/1001";
    // What the speed's filters do to the sound is judged on real FFmpeg (SpeedSound).
    const std::string slow_quarter = audio_speed_filters(0.25);
    // Taken from the function under test itself, so these cases check only where the sound's speed
    // filters are placed.
    const std::string fast_four = audio_speed_filters(4);
    const Args aac{"-c:a", "aac", "-ar", "48000", "-ac", "2"};
    const std::string fill = "aresample=async=1:first_pts=0,apad";
    auto with = [](Args a, Args b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The two targets differ only in ensureAudio.
    const NormalizeTarget ensure{320, 240, 30000, 1001, true};
    const NormalizeTarget no_ensure{320, 240, 30000, 1001, false};
    // silent_map takes the sound from the anullsrc input and ends the output with the shorter
    // stream; own_map's trailing ? lets FFmpeg go on when the source has no sound; no_audio drops
    // sound with -an.
    const Args silent_map{"-map", "0:v:0", "-map", "1:a:0", "-shortest"};
    const Args own_map{"-map", "0:v:0", "-map", "0:a:0?"};
    const Args no_audio{"-map", "0:v:0", "-an"};
    // Read across the cases: the silent input appears only when the target asks for audio and the
    // source has none; a speed puts setpts=PTS/speed first and, with sound, its speed filters
    // before the fill; without a target the source rate of 25/1 closes the filters and no scale or
    // pad is added.
    const GroupCase cases[] = {
        {ensure, std::nullopt, false, true, t, aac, silent_map},
        {ensure, 0.5, false, true, "setpts=PTS/0.5," + t, aac, silent_map},  // silence needs no atempo
        {ensure, std::nullopt, true, false, t, with(aac, {"-af", fill}), own_map},
        {no_ensure, 4.0, true, false, "setpts=PTS/4," + t, with(aac, {"-af", fast_four + "," + fill}), own_map},
        {no_ensure, std::nullopt, false, false, t, {}, no_audio},
        {no_ensure, 2.0, false, false, "setpts=PTS/2," + t, {}, no_audio},
        // Without a target the sped-up frames are made regular at the source's rate.
        {std::nullopt, 0.25, true, false, "setpts=PTS/0.25,fps=25/1", with(aac, {"-af", slow_quarter + "," + fill}),
         own_map},
        {std::nullopt, 2.0, false, false, "setpts=PTS/2,fps=25/1", {}, no_audio},
    };
    const Args video_codec{"-c:v",     "libx264", "-preset",         "fast",    "-crf", "20",
                           "-pix_fmt", "yuv420p", "-metadata:s:v:0", "rotate=0"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // The order is fixed: main input, optional silent input, -vf, video codec, sound, maps,
        // then the length.
        Args expected{"-y", "-ss", "S", "-t", "D", "-format_whitelist", kSourceFormats, "-i", kVideoArg};
        if (c.silent_input)
            expected = with(expected, {"-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=48000"});
        expected = with(expected, {"-vf", c.filters});
        expected = with(expected, video_codec);
        expected = with(expected, c.audio);
        expected = with(expected, c.map);
        // A speed's output length needs a time ("D" is none).
        if (!c.speed) expected = with(expected, {"-t", "D"});
        // FrameRate{25, 1} is the source rate, which shows in the filters only when there is no
        // target.
        EXPECT_EQ(reencode_args(kVideo, "S", "D", ReencodePlan{c.target, c.speed, c.has_audio, FrameRate{25, 1}}),
                  expected)
            << "case " << i;
    }
}

TEST(ClipArgs, EveryReencodedFrameIsEven) {
    // An odd target comes out at the nearest even size, the largest too.
    const auto odd_target = video_filters(ReencodePlan{NormalizeTarget{853, 4294967295u, 30, 1, false}, std::nullopt});
    ASSERT_EQ(odd_target.size(), 4u);
    EXPECT_EQ(odd_target[1], "pad=854:4294967296:(ow-iw)/2:(oh-ih)/2:color=black");
    // Without a target an odd picture gets one black line, and only then.
    EXPECT_EQ(video_filters(ReencodePlan{std::nullopt, 2.0, true, FrameRate{30, 1}, 0, true}),
              (Args{"setpts=PTS/2", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "fps=30/1"}));
    EXPECT_EQ(video_filters(ReencodePlan{std::nullopt, 2.0, true, FrameRate{30, 1}, 0, false}),
              (Args{"setpts=PTS/2", "fps=30/1"}));
    auto probe = [](std::uint32_t width, std::uint32_t height) {
        ProbeResult p;
        p.width = width;
        p.height = height;
        return p;
    };
    EXPECT_FALSE(has_odd_size(probe(1920, 1080)));
    // Either side being odd is enough.
    EXPECT_TRUE(has_odd_size(probe(853, 480)));
    EXPECT_TRUE(has_odd_size(probe(854, 479)));
    EXPECT_TRUE(has_odd_size(probe(0, 0)));  // unknown: padding costs nothing when it is not needed
}

TEST(ClipArgs, NoRotationFilterIsEverAdded) {
    // FFmpeg's decoder already turns the picture upright by its display
    // matrix; a transpose here would turn it a second time.
    const auto filters = video_filters(ReencodePlan{NormalizeTarget{1080, 1920, 30, 1, false}, 2.0, true});
    for (const auto& filter : filters) EXPECT_EQ(filter.find("transpose"), std::string::npos) << filter;
    // Speed 2 puts setpts ahead of the four target filters, so there are five.
    EXPECT_EQ(filters.size(), 5u);
}

TEST(ClipArgs, OnlyAChangedSpeedChangesTheSound) {
    EXPECT_EQ(audio_speed_filters(1), "");
    // 1.0000005 counts as unchanged, as it does for checked_speed_change, while 0.9999 and 1.0001
    // already get filters, as do both ends, 0.05 and 20.
    EXPECT_EQ(audio_speed_filters(1.0000005), "");
    for (const double speed : {0.05, 0.25, 0.5, 0.9999, 1.0001, 2.0, 4.0, 20.0}) {
        EXPECT_NE(audio_speed_filters(speed), "") << speed;
    }
}

TEST(ClipArgs, SourceFrameRateAsFFmpegWouldChooseIt) {
    auto probe = [](std::uint32_t r_num, std::uint32_t r_den, std::uint32_t avg_num, std::uint32_t avg_den) {
        ProbeResult p;
        // std::tie on both sides assigns the four rate parts in one statement.
        std::tie(p.rFpsNum, p.rFpsDen, p.avgFpsNum, p.avgFpsDen) = std::tie(r_num, r_den, avg_num, avg_den);
        return p;
    };
    struct {
        ProbeResult probe;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> rate;
    } cases[] = {
        {probe(30000, 1001, 30000, 1001), std::pair{30000u, 1001u}},
        {probe(25, 1, 24, 1), std::pair{25u, 1u}},
        {probe(90000, 1, 29, 1), std::pair{29u, 1u}},  // a timestamp clock, not a frame rate
        {probe(240, 1, 240, 1), std::pair{240u, 1u}},  // real high-speed footage
        {probe(0, 1, 50, 1), std::pair{50u, 1u}},
        {probe(0, 1, 0, 1), std::nullopt},
    };
    // Traced: the stream's 25/1 is kept over an average of 24/1, and 240/1 where both agree, but
    // 90000/1 against an average of 29/1 gives 29/1; a zero rate falls back to the average, and
    // with both zero there is no rate.
    for (const auto& c : cases) {
        const auto rate = source_frame_rate(c.probe);
        EXPECT_EQ(rate ? std::optional(std::pair{rate->num, rate->den}) : std::nullopt, c.rate) << c.probe.rFpsNum;
    }
    // Without a known rate a speed change leaves the frame rate to FFmpeg.
    EXPECT_EQ(video_filters(ReencodePlan{std::nullopt, 2.0, true, std::nullopt}), (Args{"setpts=PTS/2"}));
}

TEST(ClipArgs, NumberTextIsShortestPositional) {
    // Expected: the shortest decimal that reads back as the same double, never in exponent form,
    // so 1e21 is written out in full, 0.0000001 keeps its zeros and 0.1 + 0.2 shows its last
    // digits.
    struct {
        double value;
        const char* text;
    } cases[] = {{2, "2"},
                 {1.5, "1.5"},
                 {0.25, "0.25"},
                 {0.0000001, "0.0000001"},
                 {0.0499, "0.0499"},
                 {25, "25"},
                 {-1, "-1"},
                 {0, "0"},
                 {1e21, "1000000000000000000000"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {1.0000005, "1.0000005"}};
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(ClipArgs, SpeedCheck) {
    // Accepted speeds from 0.05 to 20, both ends included, come back unchanged.
    for (double accepted : {0.05, 20.0, 0.25, 4.0}) EXPECT_EQ(checked_speed_change(accepted), accepted);
    EXPECT_EQ(checked_speed_change(std::nullopt), std::nullopt);
    // No speed, or one within 0.0000005 of 1, means no speed change at all.
    EXPECT_EQ(checked_speed_change(1.0), std::nullopt);
    EXPECT_EQ(checked_speed_change(1.0000005), std::nullopt);
    EXPECT_EQ(checked_speed_change(0.9999995), std::nullopt);
    // A refused speed raises a CommandError whose text ends with the speed in the same short form,
    // with inf and NaN for the non-finite values; 20.000001 shows the upper bound is exact.
    struct {
        double speed;
        const char* text;
    } refused[] = {{0.0499, "无效的 playback_speed: 0.0499"},
                   {0, "无效的 playback_speed: 0"},
                   {25, "无效的 playback_speed: 25"},
                   {-1, "无效的 playback_speed: -1"},
                   {20.000001, "无效的 playback_speed: 20.000001"},
                   {std::numeric_limits<double>::infinity(), "无效的 playback_speed: inf"},
                   {std::nan(""), "无效的 playback_speed: NaN"}};
    for (const auto& c : refused) {
        try {
            checked_speed_change(c.speed);
            // Reached only if no error was thrown.
            ADD_FAILURE() << c.text;
        } catch (const CommandError& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
}

// Turns either the read target or the ArgumentError text into one string, so success and each
// cause compare alike.
std::string target_cause(const json& value) {
    try {
        const auto t = read_normalize_target(value);
        return "ok " + std::to_string(t.width) + "x" + std::to_string(t.height) + "@" + std::to_string(t.fpsNum) + "/" +
               std::to_string(t.fpsDen) + (t.ensureAudio ? " audio" : " silent");
    } catch (const ArgumentError& error) {
        return error.what();
    }
}

TEST(NormalizeTargetReader, AcceptsTheObjectAndTheArrayForm) {
    // The array form takes width, height, fpsNum, fpsDen and ensureAudio in that order.
    EXPECT_EQ(target_cause(json::array({1920, 1080, 30, 1, false})), "ok 1920x1080@30/1 silent");
    EXPECT_EQ(
        target_cause(json{{"width", 1920}, {"height", 1080}, {"fpsNum", 30}, {"fpsDen", 1}, {"ensureAudio", false}}),
        "ok 1920x1080@30/1 silent");
    // Keys are matched exactly: extra and differently cased keys are ignored, and any u32 is
    // taken, 0 and 4294967295 included.
    EXPECT_EQ(target_cause(json{{"ensureAudio", true},
                                {"fpsDen", 1001},
                                {"fpsNum", 30000},
                                {"height", 0},
                                {"width", 4294967295u},
                                {"extra", "ignored"},
                                {"Width", -5}}),
              "ok 4294967295x0@30000/1001 audio");
}

TEST(NormalizeTargetReader, Causes) {
    const json good = {{"width", 1920}, {"height", 1080}, {"fpsNum", 30}, {"fpsDen", 1}, {"ensureAudio", true}};
    auto without = [&](const char* key) {
        json t = good;
        t.erase(key);
        return t;
    };
    auto with = [&](const char* key, json value) {
        json t = good;
        t[key] = std::move(value);
        return t;
    };
    // Arrays report a wrong element type before their length, as {1920, "1080", 30} shows; too
    // short names the five elements expected, too long the count received. A whole number written
    // as a float is still refused, and a negative number is an invalid value rather than a wrong
    // type. nlohmann::json keeps object keys sorted by default, the order the last three cases
    // rely on.
    struct {
        json value;
        const char* cause;
    } cases[] = {
        {"1920x1080", "invalid type: string \"1920x1080\", expected struct NormalizeTarget"},
        {5, "invalid type: integer `5`, expected struct NormalizeTarget"},
        {true, "invalid type: boolean `true`, expected struct NormalizeTarget"},
        {json{{"width", 1920}}, "missing field `height`"},
        {json::object(), "missing field `width`"},
        {without("ensureAudio"), "missing field `ensureAudio`"},
        {without("fpsNum"), "missing field `fpsNum`"},
        {json::array({1920, 1080, 30}), "invalid length 3, expected struct NormalizeTarget with 5 elements"},
        {json::array(), "invalid length 0, expected struct NormalizeTarget with 5 elements"},
        {json::array({1920, 1080, 30, 1, true, 7}), "invalid length 6, expected fewer elements in array"},
        {json::array({1920, "1080", 30}), "invalid type: string \"1080\", expected u32"},
        {json::array({1920, 1080, 30, 1, 1}), "invalid type: integer `1`, expected a boolean"},
        {json::array({1920, 1080, 30, 1, true, "x", 7}), "invalid length 7, expected fewer elements in array"},
        {with("width", 1920.5), "invalid type: floating point `1920.5`, expected u32"},
        {with("width", json::parse("1e3")), "invalid type: floating point `1000.0`, expected u32"},
        {with("height", -1), "invalid value: integer `-1`, expected u32"},
        {with("fpsNum", 4294967296ull), "invalid value: integer `4294967296`, expected u32"},
        {with("fpsDen", nullptr), "invalid type: null, expected u32"},
        {with("ensureAudio", "true"), "invalid type: string \"true\", expected a boolean"},
        // The first bad entry in key byte order, before any missing key.
        {json{{"width", "w"}, {"height", "h"}}, "invalid type: string \"h\", expected u32"},
        {json{{"width", -1}, {"ensureAudio", 0}}, "invalid type: integer `0`, expected a boolean"},
        {json{{"fpsDen", "d"}, {"fpsNum", "n"}}, "invalid type: string \"d\", expected u32"},
    };
    for (const auto& c : cases) EXPECT_EQ(target_cause(c.value), c.cause) << c.value.dump();
}

TEST(NormalizeTargetReader, ARejectedTargetRejectsTheCall) {
    auto responder = std::make_shared<testing::RecordingResponder>();
    // playbackSpeed 2 is a valid speed, so the three-element target is the only thing wrong with
    // the call.
    const json args = {
        {"videoPath", "/nowhere.mp4"}, {"outputPath", "/nowhere-out.mp4"},        {"startTime", "00:00:00.000"},
        {"duration", "00:00:01.000"},  {"target", json::array({1920, 1080, 30})}, {"playbackSpeed", 2}};
    // The dispatch itself is expected to succeed; the refusal arrives as the responder's answer,
    // naming the argument and command before the reader's cause.
    ASSERT_TRUE(dispatch_command(Call{"ffmpeg_clip_v2", args, "main", responder, nullptr}));
    const auto answer = responder->wait();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error,
              "invalid args `target` for command `ffmpeg_clip_v2`: invalid length 3, expected struct "
              "NormalizeTarget with 5 elements");
}

}  // namespace
}  // namespace tessaline
