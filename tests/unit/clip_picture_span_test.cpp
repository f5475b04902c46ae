// A clip is judged by the picture its file holds over the span planned:
// sources whose picture starts or ends a little apart from their sound are
// cut, and a picture that stops well short of the span fails the clip with
// how much of it there is. Each case as a copy, at 2x and normalised.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <tuple>

#include "commands/video/ffmpeg_output.h"
#include "commands/video/video_commands.h"
#include "commands/video/video_texts.h"
#include "support/camera_sources.h"
#include "support/command_outcome.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using namespace testing;

struct ClipKind {
    const char* name;
    std::optional<NormalizeTarget> target;
    std::optional<double> speed;
};

const ClipKind kKinds[] = {
    {"copy", std::nullopt, std::nullopt},
    {"2x", std::nullopt, 2.0},
    {"normalised", NormalizeTarget{160, 120, 25, 1, true}, std::nullopt},
};

std::string clock_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "00:%02d:%06.3f", static_cast<int>(seconds) / 60,
                  seconds - static_cast<int>(seconds) / 60 * 60);
    return text;
}

std::string clip(const std::string& source, const std::string& output, double start, double length,
                 const ClipKind& kind) {
    return outcome(
        [&] { return ffmpeg_clip_v2(source, output, clock_text(start), clock_text(length), kind.target, kind.speed); });
}

// Every kind of clip of [start, start + length) is made.
void expect_made(const ScratchDir& dir, const std::string& source, double start, double length,
                 const std::string& label) {
    for (const ClipKind& kind : kKinds) {
        const std::string output = dir.file(label + " " + kind.name + ".mp4");
        EXPECT_EQ(clip(source, output, start, length, kind), "ok:" + output) << label << ", " << kind.name;
    }
}

// "error:录像比所选片段更早结束：画面只有 …" for every kind, none of which
// leaves a file.
void expect_ends_earlier(const ScratchDir& dir, const std::string& source, double start, double length,
                         const std::string& label) {
    const std::string refusal = std::string("error:") + kRecordingEndsEarlyText + "：画面只有 ";
    for (const ClipKind& kind : kKinds) {
        const std::string output = dir.file(label + " " + kind.name + ".mp4");
        const std::string result = clip(source, output, start, length, kind);
        EXPECT_EQ(result.rfind(refusal, 0), 0u) << label << ", " << kind.name << ": " << result;
        EXPECT_FALSE(file_exists(output)) << label << ", " << kind.name;
    }
    EXPECT_EQ(pending_outputs(dir.path()), std::vector<std::string>{}) << label;
}

double picture_seconds(const std::string& path) {
    const nlohmann::json probe = probe_json(path);
    const nlohmann::json* video = first_stream(probe, "video");
    if (video == nullptr || !video->contains("duration")) return 0;
    return std::stod(video->at("duration").get<std::string>());
}

class PictureAfterItsSound : public ::testing::TestWithParam<std::tuple<std::string, double>> {};

TEST_P(PictureAfterItsSound, TheFirstClipIsMade) {
    const auto [format, delay] = GetParam();
    ScratchDir dir;
    const std::string source = dir.file(format == "mp4" ? "late.mp4" : "late.mkv");
    make_camera_source(source, {.seconds = 4, .picture_delay = delay, .format = format});
    expect_made(dir, source, 0, 3, "first");
}

INSTANTIATE_TEST_SUITE_P(Sources, PictureAfterItsSound,
                         ::testing::Combine(::testing::Values(std::string("mp4"), std::string("matroska")),
                                            ::testing::Values(0.07, 0.1, 0.3)));

TEST(ClipPictureSpan, ALastClipWhereTheSoundOutlastsThePictureIsMade) {
    ScratchDir dir;
    const std::string source = dir.file("camera.mp4");
    make_camera_source(source, {.seconds = 4.3, .picture_seconds = 4});
    // The plan is clamped to the video's length as the card shows it.
    const double length = get_video_duration(source) / 1000;
    ASSERT_NEAR(length, 4.3, 0.05);
    expect_made(dir, source, 1, length - 1, "last");
}

TEST(ClipPictureSpan, ClipsAcrossOrPastWhereThePictureStopsFail) {
    ScratchDir dir;
    const std::string source = dir.file("camera.mp4");
    make_camera_source(source, {.seconds = 60, .picture_seconds = 20});
    expect_ends_earlier(dir, source, 15, 17, "across");
    expect_ends_earlier(dir, source, 40, 3, "past");
    // How much picture there is, against the span planned.
    const std::string past = clip(source, dir.file("past.mp4"), 40, 3, kKinds[0]);
    EXPECT_EQ(past, std::string("error:") + kRecordingEndsEarlyText + "：画面只有 0.00 秒，应有 3.00 秒");
    const std::string across = clip(source, dir.file("across.mp4"), 15, 17, kKinds[1]);
    EXPECT_NE(across.find("：画面只有 2."), std::string::npos) << across;
    EXPECT_NE(across.find("秒，应有 8.50 秒"), std::string::npos) << across;
}

// MPEG-TS has no index; camcorders' .mts and .m2ts files are the same
// container.
class MpegTransportStream : public ::testing::TestWithParam<std::string> {};

TEST_P(MpegTransportStream, IsCutInsideAndNearItsEnd) {
    ScratchDir dir;
    const std::string source = dir.file(GetParam());
    make_flash_beep_video(source, 12, "mpegts");
    expect_made(dir, source, 4, 3, "inside");
    expect_made(dir, source, 8.5, 3, "near the end");
    // A keyframe every 5 s: the copy starts at the one at 5 s, not at 10 s.
    const std::string long_groups = dir.file("long groups " + GetParam());
    make_flash_beep_video(long_groups, 12, "mpegts", 150);
    expect_made(dir, long_groups, 6, 3, "between keyframes");
}

INSTANTIATE_TEST_SUITE_P(Names, MpegTransportStream,
                         ::testing::Values(std::string("camera.ts"), std::string("camera.m2ts")));

// A recording whose data stops at 55 % of its bytes, at about 11 s of 20,
// with a keyframe every 5 s: MP4 and MOV with their index in front, which
// still lists every frame, and Matroska written as a stream, without the
// lengths of its tracks.
std::string make_truncated_recording(const ScratchDir& dir, const std::string& name, std::vector<std::string> format) {
    const std::string path = dir.file(name);
    std::vector<std::string> args{"-f",       "lavfi",     "-i",   "testsrc2=size=160x120:rate=30",
                                  "-f",       "lavfi",     "-i",   "sine=frequency=440:sample_rate=48000",
                                  "-t",       "20",        "-c:v", "libx264",
                                  "-preset",  "ultrafast", "-g",   "150",
                                  "-pix_fmt", "yuv420p",   "-c:a", "aac"};
    args.insert(args.end(), format.begin(), format.end());
    args.push_back("file:" + path);
    run_ffmpeg(args);
    const std::string bytes = read_file(path);
    write_file(path, bytes.substr(0, bytes.size() * 55 / 100));
    return path;
}

// A copy from 9 s starts at the keyframe at 5 s, whose pictures before the
// span are not the span's.
TEST(TruncatedRecording, FaststartMp4Fails) {
    ScratchDir dir;
    const std::string mp4 = make_truncated_recording(dir, "faststart.mp4", {"-movflags", "+faststart"});
    expect_ends_earlier(dir, mp4, 9, 3, "mp4");
}

TEST(TruncatedRecording, FaststartMovFails) {
    ScratchDir dir;
    const std::string mov = make_truncated_recording(dir, "faststart.mov", {"-movflags", "+faststart"});
    expect_ends_earlier(dir, mov, 9, 3, "mov");
}

TEST(TruncatedRecording, MatroskaWithoutTrackLengthsFails) {
    ScratchDir dir;
    const std::string mkv = make_truncated_recording(dir, "streamed.mkv", {"-f", "matroska", "-live", "1"});
    expect_ends_earlier(dir, mkv, 9, 3, "across");
    expect_ends_earlier(dir, mkv, 14, 3, "past");
}

TEST(ClipPictureSpan, AFrameOnScreenDuringTheSpanIsItsPicture) {
    ScratchDir dir;
    // One frame every 5 s, sound all along, as screen recorders and
    // time-lapses write them.
    const std::string source = dir.file("slides.mp4");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=1/5", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000", "-t", "20", "-c:v", "libx264", "-preset", "ultrafast",
                "-pix_fmt", "yuv420p", "-c:a", "aac", "file:" + source});
    // The frame at 15 s is on screen from 16 to 19 s.
    expect_made(dir, source, 16, 3, "slide");
    EXPECT_NEAR(picture_seconds(dir.file("slide 2x.mp4")), 1.5, 0.1);
    EXPECT_NEAR(picture_seconds(dir.file("slide normalised.mp4")), 3, 0.1);
}

}  // namespace
}  // namespace tessaline
