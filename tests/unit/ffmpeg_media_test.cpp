// The video commands on real FFmpeg and ffprobe, with videos made at test
// time in a folder whose name has a blank, an apostrophe and Chinese.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/command_error.h"
#include "base/process.h"
#include "commands/video/video_commands.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using namespace testing;

// Only CommandError is caught, so any other exception still fails the test. When nothing throws,
// the marker returned can never equal an expected error text.
std::string failure_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const CommandError& error) {
        return error.what();
    }
    return "(no failure)";
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Only the top level of the scratch folder is scanned.
bool has_concat_list(const ScratchDir& dir) {
    for (const auto& name : dir.entries()) {
        if (name == "_concat_list.txt") return true;
    }
    return false;
}

TEST(VideoProbe, ReadsRealVideos) {
    ScratchDir dir;
    const std::string with_sound = dir.file("angle A 射门.mp4");
    const std::string silent = dir.file("silent.mp4");
    const std::string rotated = dir.file("rotated.mp4");
    // A 30000/1001 rate checks that both frame rates come back as that exact fraction, not a
    // rounded decimal.
    make_video(with_sound, {.width = 320, .height = 240, .rate = "30000/1001", .seconds = 2, .audio = true});
    make_video(silent, {.width = 160, .height = 120, .rate = "15", .seconds = 1, .audio = false});
    // The rotated copy must probe with rotation 90, while its source reports 0.
    make_rotated_copy(silent, rotated, 90);

    const ProbeResult a = ffmpeg_probe(with_sound);
    EXPECT_NEAR(a.durationMs, 2000, 100);
    EXPECT_EQ(a.width, 320u);
    EXPECT_EQ(a.height, 240u);
    EXPECT_EQ(std::make_pair(a.rFpsNum, a.rFpsDen), std::make_pair(30000u, 1001u));
    EXPECT_EQ(std::make_pair(a.avgFpsNum, a.avgFpsDen), std::make_pair(30000u, 1001u));
    EXPECT_EQ(a.vCodec, "h264");
    EXPECT_FALSE(a.vProfile.empty());
    EXPECT_EQ(a.pixFmt, "yuv420p");
    EXPECT_EQ(a.sar, "1:1");
    EXPECT_EQ(a.rotation, 0);
    EXPECT_TRUE(a.hasAudio);
    EXPECT_EQ(a.aCodec, "aac");
    EXPECT_EQ(a.aSampleRate, 44100u);
    EXPECT_EQ(a.aChannels, 1u);
    EXPECT_EQ(a.aChannelLayout, "mono");
    // The duration call must agree exactly with the probe's durationMs, down to double equality.
    EXPECT_DOUBLE_EQ(get_video_duration(with_sound), a.durationMs);

    const ProbeResult s = ffmpeg_probe(silent);
    EXPECT_EQ(std::make_pair(s.rFpsNum, s.rFpsDen), std::make_pair(15u, 1u));
    EXPECT_FALSE(s.hasAudio);
    // With no audio stream, the audio fields are empty optionals rather than zeros.
    EXPECT_EQ(s.aCodec, std::nullopt);
    EXPECT_EQ(s.aSampleRate, std::nullopt);
    EXPECT_EQ(ffmpeg_probe(rotated).rotation, 90);
}

TEST(VideoProbe, FailureTexts) {
    ScratchDir dir;
    const std::string missing = dir.file("missing.mp4");
    const std::string not_video = dir.file("notes.mp4");
    write_file(not_video, "this is not a video\n");
    // The missing-file text is the same for both calls: a fixed prefix followed by the path as
    // given.
    EXPECT_EQ(failure_of([&] { ffmpeg_probe(missing); }), "视频文件不存在: " + missing);
    EXPECT_EQ(failure_of([&] { get_video_duration(missing); }), "视频文件不存在: " + missing);
    const std::string probe_error = failure_of([&] { ffmpeg_probe(not_video); });
    EXPECT_TRUE(starts_with(probe_error, "ffprobe 错误: ")) << probe_error;
    // Besides the prefix, the error carries ffprobe's own message.
    EXPECT_GT(probe_error.size(), std::string("ffprobe 错误: ").size());
    EXPECT_TRUE(starts_with(failure_of([&] { get_video_duration(not_video); }), "ffprobe 错误: "));
    // A folder is no regular file: refused before ffprobe opens it.
    const std::string folder_text = "视频文件无法读取: " + dir.path() + ": not a regular file";
    EXPECT_EQ(failure_of([&] { ffmpeg_probe(dir.path()); }), folder_text);
    EXPECT_EQ(failure_of([&] { get_video_duration(dir.path()); }), folder_text);
}

TEST(StreamCopyClip, CopiesTheSpanAndReplacesAnExistingFile) {
    ScratchDir dir;
    const std::string video = dir.file("match.mp4");
    make_video(video, {.width = 320, .height = 240, .seconds = 3});
    // The clip name has a blank and an apostrophe, and a file already exists under it. Getting an
    // h264 probe back shows the old bytes were replaced.
    const std::string clip = dir.file("clip_001 it's.mp4");
    write_file(clip, "old content");

    // This takes one second starting at 1 s from a 3-second source.
    EXPECT_EQ(ffmpeg_clip(video, clip, "00:00:01.000", "00:00:01.000"), clip);
    const json probe = probe_json(clip);
    EXPECT_NEAR(duration_seconds(probe), 1.0, 0.15);
    const json* v = first_stream(probe, "video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ((*v)["codec_name"], "h264");
    EXPECT_EQ((*v)["width"], 320);
    ASSERT_NE(first_stream(probe, "audio"), nullptr);
    EXPECT_EQ((*first_stream(probe, "audio"))["sample_rate"], "44100");  // copied, not re-encoded
}

// This checks one clip against the 240x180, 25/1 target used below: h264, yuv420p, square pixels,
// and AAC at 48000 Hz stereo when audio is expected. ASSERT_NE inside this void helper returns
// only from the helper, not from the test.
void expect_normalised(const std::string& path, bool with_audio, double seconds) {
    const json probe = probe_json(path);
    const json* v = first_stream(probe, "video");
    ASSERT_NE(v, nullptr) << path;
    EXPECT_EQ((*v)["codec_name"], "h264");
    EXPECT_EQ((*v)["pix_fmt"], "yuv420p");
    EXPECT_EQ((*v)["width"], 240);
    EXPECT_EQ((*v)["height"], 180);
    EXPECT_EQ((*v)["r_frame_rate"], "25/1");
    EXPECT_EQ((*v)["sample_aspect_ratio"], "1:1");
    const json* a = first_stream(probe, "audio");
    if (with_audio) {
        ASSERT_NE(a, nullptr) << path;
        EXPECT_EQ((*a)["codec_name"], "aac");
        EXPECT_EQ((*a)["sample_rate"], "48000");
        EXPECT_EQ((*a)["channels"], 2);
    } else {
        EXPECT_EQ(a, nullptr) << path;
    }
    EXPECT_NEAR(duration_seconds(probe), seconds, 0.15) << path;
}

TEST(NormalisedClip, ReencodesToTheTargetAddsSilenceAndMerges) {
    ScratchDir dir;
    const std::string angle_a = dir.file("A.mp4");
    const std::string angle_b = dir.file("B silent.mp4");
    make_video(angle_a, {.width = 320, .height = 240, .rate = "30000/1001", .seconds = 2, .audio = true});
    make_video(angle_b, {.width = 160, .height = 120, .rate = "15", .seconds = 2, .audio = false});
    // The expectations below read this as 240x180 at 25/1. With the last field true, the silent B
    // source comes out with an audio track.
    const NormalizeTarget target{240, 180, 25, 1, true};

    const std::string clip_a = dir.file("clip_A.mp4");
    const std::string clip_b = dir.file("clip_B.mp4");
    const std::string clip_b_silent = dir.file("clip_B_no_track.mp4");
    EXPECT_EQ(ffmpeg_clip_v2(angle_a, clip_a, "00:00:00.500", "00:00:01.000", target, std::nullopt), clip_a);
    // An explicit speed of 1.0 must give the same result as no speed at all.
    EXPECT_EQ(ffmpeg_clip_v2(angle_b, clip_b, "00:00:00.500", "00:00:01.000", target, 1.0), clip_b);
    // With the last field false, the silent source stays without an audio stream.
    EXPECT_EQ(ffmpeg_clip_v2(angle_b, clip_b_silent, "00:00:00.000", "00:00:01.000",
                             NormalizeTarget{240, 180, 25, 1, false}, std::nullopt),
              clip_b_silent);
    expect_normalised(clip_a, true, 1.0);
    expect_normalised(clip_b, true, 1.0);
    expect_normalised(clip_b_silent, false, 1.0);

    std::filesystem::create_directory(dir.file("合并"));
    const std::string merged = dir.file("合并/highlight_merged it's.mp4");
    // Both clips carry audio after normalisation, so the 2-second merge has an audio stream too.
    EXPECT_EQ(ffmpeg_merge({clip_a, clip_b}, merged), merged);
    expect_normalised(merged, true, 2.0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("合并")) == false);
    // The concat list is not left next to the merged output.
    EXPECT_FALSE(file_exists(dir.file("合并/_concat_list.txt")));
}

// The loudest sample of a clip's audio in dBFS, as FFmpeg measures it.
double max_volume_db(const std::string& clip) {
    // The "file:" prefix keeps the path from being read as a protocol. The command maps the first
    // audio stream, volumedetect reports on stderr, and the null muxer discards the decoded
    // output.
    const auto run = run_process("ffmpeg", {"-hide_banner", "-nostats", "-i", "file:" + clip, "-map", "0:a:0", "-af",
                                            "volumedetect", "-f", "null", "-"});
    const auto at = run.err.find("max_volume: ");
    // On failure this returns 0, which lies above the -90 limit, so a failed measurement fails the
    // test.
    if (!run.succeeded() || at == std::string::npos) return 0;
    // 12 is the length of "max_volume: ". `stod` reads the leading number and stops at the unit
    // after it.
    return std::stod(run.err.substr(at + 12));
}

TEST(NormalisedClip, AddedTrackIsSilentAtEverySpeed) {
    ScratchDir dir;
    const std::string silent = dir.file("B silent.mp4");
    make_video(silent, {.width = 160, .height = 120, .rate = "15", .seconds = 2, .audio = false});
    // The added track must stay silent after slowing down, after speeding up, and with no speed
    // change.
    for (double speed : {1.0, 0.5, 2.0}) {
        // std::to_string gives "1.000000", "0.500000" and "2.000000", so each speed writes its own
        // file.
        const std::string clip = dir.file("clip " + std::to_string(speed) + ".mp4");
        ASSERT_EQ(
            ffmpeg_clip_v2(silent, clip, "00:00:00.000", "00:00:01.000", NormalizeTarget{160, 120, 15, 1, true}, speed),
            clip);
        EXPECT_LE(max_volume_db(clip), -90.0) << speed;
    }
}

TEST(SpeedChange, ClipCoversThePlannedSpanAndLastsDurationOverSpeed) {
    ScratchDir dir;
    const std::string ramp = dir.file("ramp.mp4");
    // The picture's brightness encodes source time, which ramp_time_of_luma reads back from
    // decoded frames.
    make_video(ramp, {.seconds = 4, .audio = true, .picture = luma_ramp_source(160, 120, 30)});
    struct {
        double speed;
        const char* start;
        const char* duration;
        double start_s, duration_s;
    } cases[] = {
        {2, "00:00:00.500", "00:00:01.500", 0.5, 1.5},
        {0.5, "00:00:00.500", "00:00:01.000", 0.5, 1.0},
    };
    for (const auto& c : cases) {
        const std::string clip = dir.file("clip x" + std::to_string(c.speed) + ".mp4");
        // No target means no normalisation: only the speed change is applied.
        EXPECT_EQ(ffmpeg_clip_v2(ramp, clip, c.start, c.duration, std::nullopt, c.speed), clip);
        // For example, 1.5 s at speed 2 gives 0.75 s, and 1.0 s at speed 0.5 gives 2 s.
        const double expected_length = c.duration_s / c.speed;
        const json probe = probe_json(clip);
        // The encoder's frame delay and the frame-rate grid add a few frames.
        EXPECT_NEAR(duration_seconds(probe), expected_length, 0.2) << c.speed;
        for (const char* kind : {"video", "audio"}) {
            const json* stream = first_stream(probe, kind);
            ASSERT_NE(stream, nullptr) << kind;
            // ffprobe reports stream durations as strings.
            const double length = std::stod((*stream)["duration"].get<std::string>());
            EXPECT_NEAR(length, expected_length, 0.12) << kind << " at " << c.speed;
        }
        // The brightness of the first and last frames tells which source
        // times the clip shows.
        const auto lumas = frame_lumas(clip);
        ASSERT_GE(lumas.size(), 2u);
        // The first frame shows source time 0.5 s, and the last shows 2.0 s for the first case and
        // 1.5 s for the second.
        EXPECT_NEAR(ramp_time_of_luma(lumas.front()), c.start_s, 0.12) << c.speed;
        EXPECT_NEAR(ramp_time_of_luma(lumas.back()), c.start_s + c.duration_s, 0.15) << c.speed;
    }
}

TEST(RotatedInput, ComesOutUprightRotatedOnce) {
    ScratchDir dir;
    const std::string plain = dir.file("plain.mp4");
    const std::string rotated = dir.file("rotated 90.mp4");
    make_video(plain,
               {.width = 160, .height = 120, .seconds = 1, .audio = false, .picture = marked_corner_source(160, 120)});
    make_rotated_copy(plain, rotated, 90);
    // Judging by these checks, the marked corner sits in quarter 0 of the plain video, and -1
    // means no quarter was found.
    ASSERT_EQ(blue_quarter(plain), 0);
    // How FFmpeg (and any player) shows the rotated video: upright.
    const int upright_quarter = blue_quarter(rotated);
    ASSERT_NE(upright_quarter, -1);
    ASSERT_NE(upright_quarter, 0);

    const std::string sped = dir.file("sped.mp4");
    const std::string normalised = dir.file("normalised.mp4");
    // Rotation must be applied both on the speed-only path and on the normalising path.
    ffmpeg_clip_v2(rotated, sped, "00:00:00.000", "00:00:01.000", std::nullopt, 2.0);
    // 120x160 is the 160x120 picture after a quarter turn.
    ffmpeg_clip_v2(rotated, normalised, "00:00:00.000", "00:00:01.000", NormalizeTarget{120, 160, 30, 1, false},
                   std::nullopt);
    for (const std::string& clip : {sped, normalised}) {
        const ProbeResult probe = ffmpeg_probe(clip);
        EXPECT_EQ(probe.width, 120u) << clip;
        EXPECT_EQ(probe.height, 160u) << clip;
        EXPECT_EQ(probe.rotation, 0) << clip;  // nothing left for a player to turn
        // A match with the displayed input shows exactly one turn. Without a turn the corner would
        // stay in quarter 0, and a second turn would move it again.
        EXPECT_EQ(blue_quarter(clip), upright_quarter) << clip;
    }
}

TEST(VideoCommandFailures, TextsOfMissingVideosFFmpegFailuresAndEmptyMerges) {
    ScratchDir dir;
    const std::string video = dir.file("v.mp4");
    make_video(video, {.seconds = 1});
    const std::string missing = dir.file("missing.mp4");
    const std::string out = dir.file("out.mp4");

    // ffmpeg_clip does not check that the input exists first, so this error comes from FFmpeg's
    // own log.
    const std::string clip_missing = failure_of([&] { ffmpeg_clip(missing, out, "00:00:00.000", "00:00:01.000"); });
    EXPECT_TRUE(starts_with(clip_missing, "FFmpeg 剪辑失败: ")) << clip_missing;
    // FFmpeg's log without its banner: the cause is its last line, and little comes before it.
    EXPECT_EQ(clip_missing.find("ffmpeg version"), std::string::npos) << clip_missing;
    EXPECT_EQ(clip_missing.find("configuration:"), std::string::npos) << clip_missing;
    // Trailing newlines are dropped first; the last line is whatever follows the final remaining
    // newline.
    std::string last_line = clip_missing.substr(0, clip_missing.find_last_not_of('\n') + 1);
    last_line = last_line.substr(last_line.rfind('\n') == std::string::npos ? 0 : last_line.rfind('\n') + 1);
    EXPECT_NE(last_line.find("No such file or directory"), std::string::npos) << clip_missing;
    // ffmpeg_clip_v2 checks existence before the speed of 100, and before FFmpeg, with the probe's
    // missing-file text.
    EXPECT_EQ(failure_of([&] { ffmpeg_clip_v2(missing, out, "00:00:00.000", "00:00:01.000", std::nullopt, 100); }),
              "视频文件不存在: " + missing);

    // The bad time goes through to FFmpeg, and its complaint quoting "bogus" is carried in the
    // error.
    const std::string bad_time = failure_of([&] { ffmpeg_clip(video, out, "bogus", "00:00:01.000"); });
    EXPECT_TRUE(starts_with(bad_time, "FFmpeg 剪辑失败: ")) << bad_time;
    EXPECT_NE(bad_time.find("bogus"), std::string::npos) << bad_time;
    const std::string bad_target = failure_of([&] {
        // A frame-rate denominator of 0 makes FFmpeg fail; `{}` means no speed.
        ffmpeg_clip_v2(video, out, "00:00:00.000", "00:00:01.000", NormalizeTarget{240, 180, 25, 0, false}, {});
    });
    EXPECT_TRUE(starts_with(bad_target, "FFmpeg 剪辑失败: ")) << bad_target;

    const std::string not_video = dir.file("notes.mp4");
    write_file(not_video, "text");
    // ffmpeg_clip_v2 probes its input first, and wraps the ffprobe failure in its own prefix.
    EXPECT_TRUE(starts_with(failure_of([&] { ffmpeg_clip_v2(not_video, out, "0", "1", std::nullopt, 2.0); }),
                            "抽片前 probe 失败: ffprobe 错误: "));

    EXPECT_EQ(failure_of([&] { ffmpeg_merge({}, dir.file("m.mp4")); }), "没有可合并的片段");
    // Each clip is checked for existence before FFmpeg runs, and the error names the missing one.
    EXPECT_EQ(failure_of([&] { ffmpeg_merge({video, missing}, dir.file("m.mp4")); }), "片段不存在: " + missing);
    write_file(dir.file("empty.mp4"), "");
    EXPECT_EQ(failure_of([&] {
                  ffmpeg_merge({video, dir.file("empty.mp4")}, dir.file("m.mp4"));
              }),
              "片段为空（0 字节）: " + dir.file("empty.mp4"));
    // None of the failed merges created the output or left a concat list behind.
    EXPECT_FALSE(file_exists(dir.file("m.mp4")));
    EXPECT_FALSE(has_concat_list(dir));
}

}  // namespace
}  // namespace tessaline
