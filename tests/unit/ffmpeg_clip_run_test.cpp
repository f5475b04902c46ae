// Running a clip: the output check and the steps before FFmpeg, with
// stand-in tools that record what they were given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "base/command_error.h"
#include "commands/video/ffmpeg_clip.h"
#include "commands/video/ffmpeg_probe.h"
#include "commands/video/source_cache.h"
#include "commands/video/source_formats.h"
#include "support/command_outcome.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using testing::copy_stand_in_media;
using testing::file_exists;
using testing::outcome;
using testing::pending_outputs;
using testing::read_file;
using testing::ScratchDir;
using testing::write_fake_ffprobe;
using testing::write_fake_tool;
using testing::write_file;

// Stand-in FFmpeg: logs its arguments one per line, then runs `action` with
// $out set to the output it was given (the last argument, without "file:")
// and $here to its folder, which holds video.mp4 and sound.m4a to write.
std::string fake_ffmpeg(const ScratchDir& dir, const std::string& action) {
    copy_stand_in_media(dir.path());
    // The loop leaves the last argument in $out; since the clip commands end their line with
    // file:/proc/self/fd/3, as the log check further down shows, the action writes through that
    // descriptor rather than to the output's name.
    return write_fake_tool(dir.path(), "ffmpeg",
                           "here=\"$(dirname \"$0\")\"\n"
                           "for a; do printf '%s\\n' \"$a\" >> \"$here/ffmpeg.log\"; out=\"$a\"; done\n"
                           "out=\"${out#file:}\"\n" +
                               action);
}

std::string fake_ffprobe(const ScratchDir& dir, const std::string& stdout_json) {
    return write_fake_ffprobe(dir.path(), stdout_json);
}

// Copies real video from the script's folder to whatever output FFmpeg was given.
const char* kWriteVideo = "cat \"$here/video.mp4\" > \"$out\"";

// One 160x120 video stream and no sound.
const char* kSilentVideoProbe =
    R"({"streams": [{"codec_type": "video", "width": 160, "height": 120}], "format": {"duration": "2.0"}})";

TEST(OutputCheck, AcceptsOnlyAZeroExitAndAFileThatReadsBackAsVideo) {
    // A zero exit with nothing written, a file with only sound and data that is not media are all
    // refused; a non-zero exit fails even after a good video was written, its stderr kept with the
    // invalid byte \377 turned into U+FFFD; a kill reports the signal by name ahead of the stderr,
    // carriage return included.
    struct Case {
        const char* name;
        const char* action;
        std::string expected;
    } cases[] = {
        {"written", kWriteVideo, "ok:"},
        {"exit-0-nothing-written", "exit 0", "error:输出文件为空（0 字节）"},
        // What FFmpeg is handed has no name in the folder that another hand
        // could take away meanwhile.
        {"name-removed", "rm -f \"$(readlink /proc/self/fd/3)\"; cat \"$here/video.mp4\" > \"$out\"", "ok:"},
        {"sound-only", "cat \"$here/sound.m4a\" > \"$out\"", "error:输出文件没有视频画面"},
        {"no-media", "printf 'data' > \"$out\"", "error:输出文件无法读取: Invalid data found when processing input"},
        {"failed", "printf 'line 1\\nbad \\377 byte\\n' >&2; cat \"$here/video.mp4\" > \"$out\"; exit 1",
         "error:FFmpeg 剪辑失败: line 1\nbad \xEF\xBF\xBD byte\n"},
        {"killed", "printf 'frame=  1\\r' >&2; kill -9 $$",
         "error:FFmpeg 剪辑失败: FFmpeg 被信号 SIGKILL 终止\nframe=  1\r"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const ToolPaths tools{fake_ffmpeg(dir, c.action), fake_ffprobe(dir, "{}")};
        const std::string output = dir.file("clip out.mp4");
        // A success answers with the output path as passed.
        std::string expected = c.expected == "ok:" ? "ok:" + output : c.expected;
        EXPECT_EQ(outcome([&] { return run_and_verify_output(tools, {"-y", "x"}, output); }), expected) << c.name;
        // Only a clip that counts as made stays, and nothing half-made.
        EXPECT_EQ(file_exists(output), c.expected == "ok:") << c.name;
        EXPECT_EQ(pending_outputs(dir.path()), std::vector<std::string>{}) << c.name;
    }
}

TEST(OutputCheck, AnOldOutputStaysAsItWasUntilItsReplacementReadsBack) {
    // A written video replaces the old file only if FFmpeg also exits with 0; a failure, an empty
    // result or a file without a picture leaves the old contents in place.
    struct {
        const char* name;
        const char* action;
        bool replaced;
    } cases[] = {
        {"written", kWriteVideo, true},
        {"written, then failed", "cat \"$here/video.mp4\" > \"$out\"; exit 1", false},
        {"part written, then killed", "printf 'part' > \"$out\"; kill -9 $$", false},
        {"written empty", ": > \"$out\"", false},
        {"written without picture", "cat \"$here/sound.m4a\" > \"$out\"", false},
        {"untouched", "echo 'Invalid argument' >&2; exit 1", false},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const ToolPaths tools{fake_ffmpeg(dir, c.action), fake_ffprobe(dir, "{}")};
        const std::string output = dir.file("clip.mp4");
        write_file(output, "old clip");
        const std::string result = outcome([&] { return run_and_verify_output(tools, {}, output); });
        // rfind with position 0 checks that the result starts with the expected prefix.
        EXPECT_EQ(result.rfind(c.replaced ? "ok:" : "error:", 0), 0u) << c.name << ": " << result;
        EXPECT_EQ(read_file(output), c.replaced ? read_file(dir.file("video.mp4")) : "old clip") << c.name;
        EXPECT_EQ(pending_outputs(dir.path()), std::vector<std::string>{}) << c.name;
    }
}

TEST(OutputCheck, ALinkAtTheOutputIsReplacedAndWhatItNamesKept) {
    ScratchDir dir;
    const ToolPaths tools{fake_ffmpeg(dir, kWriteVideo), fake_ffprobe(dir, "{}")};
    const std::string victim = dir.file("someone's file.txt");
    write_file(victim, "not a clip");
    // clip.mp4 links to an existing file, dangling.mp4 to a name that does not exist.
    for (const char* name : {"clip.mp4", "dangling.mp4"}) {
        const std::string output = dir.file(name);
        std::filesystem::create_symlink(std::string(name) == "clip.mp4" ? victim : dir.file("made through a link"),
                                        output);
        EXPECT_EQ(outcome([&] { return run_and_verify_output(tools, {}, output); }), "ok:" + output);
        // The link itself is replaced by a regular file holding the clip.
        EXPECT_FALSE(std::filesystem::is_symlink(output)) << name;
        EXPECT_EQ(read_file(output), read_file(dir.file("video.mp4"))) << name;
    }
    // Writing never went through either link: the linked file keeps its text and the dangling name
    // is not created.
    EXPECT_EQ(read_file(victim), "not a clip");
    EXPECT_FALSE(file_exists(dir.file("made through a link")));
}

TEST(OutputCheck, AReplacedOutputKeepsItsModeAndANewOneTakesTheUmasks) {
    ScratchDir dir;
    const ToolPaths tools{fake_ffmpeg(dir, kWriteVideo), fake_ffprobe(dir, "{}")};
    struct {
        const char* name;
        int older_mode;  // -1: no older file
        mode_t expected;
    } cases[] = {
        {"private.mp4", 0600, 0600},
        {"shared.mp4", 0664, 0664},
        {"new.mp4", -1, 0640},
    };
    for (const auto& c : cases) {
        const std::string output = dir.file(c.name);
        if (c.older_mode >= 0) {
            write_file(output, "old clip");
            ::chmod(output.c_str(), static_cast<mode_t>(c.older_mode));
        }
        // With umask 027 a new file gets 0666 & ~027 = 0640, while a replaced file keeps its own
        // 0600 or 0664. umask returns the previous mask, which is put back right after the call.
        const mode_t umask_before = ::umask(027);
        const std::string result = outcome([&] { return run_and_verify_output(tools, {}, output); });
        ::umask(umask_before);
        EXPECT_EQ(result, "ok:" + output);
        struct stat info {};
        ASSERT_EQ(::stat(output.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.expected) << c.name;
    }
}

TEST(OutputCheck, FailuresBeforeFFmpegStartNothingAndLeaveNothing) {
    ScratchDir dir;
    const ToolPaths tools{fake_ffmpeg(dir, kWriteVideo), fake_ffprobe(dir, "{}")};
    // Empty and "/" have no folder to write into; a missing folder and a path with a NUL byte fail
    // when the output file is made, with the system's error; an unknown or absent extension is
    // refused as a format. The nine-character constructor keeps the NUL inside the path.
    struct {
        std::string output;
        std::string expected;
    } cases[] = {
        {"", "error:无法获取输出目录"},
        {"/", "error:无法获取输出目录"},
        {dir.file("no folder/o.mp4"), "error:无法创建输出文件: No such file or directory (os error 2)"},
        {dir.file(std::string("x\0y/o.mp4", 9)), "error:无法创建输出文件: Invalid argument (os error 22)"},
        {dir.file("o.unknown"), "error:不支持的输出文件格式: " + dir.file("o.unknown")},
        {dir.file("o"), "error:不支持的输出文件格式: " + dir.file("o")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { return run_and_verify_output(tools, {}, c.output); }), c.expected);
    }
    // FFmpeg never ran for any of these, so nothing was logged.
    EXPECT_FALSE(file_exists(dir.file("ffmpeg.log")));
    EXPECT_EQ(pending_outputs(dir.path()), std::vector<std::string>{});

    // An FFmpeg that cannot be started fails too, and still leaves no pending output.
    EXPECT_EQ(outcome([&] {
                  return run_and_verify_output({dir.file("no-ffmpeg"), fake_ffprobe(dir, "{}")}, {}, dir.file("o.mp4"));
              }),
              "error:FFmpeg 执行失败: No such file or directory (os error 2)");
    EXPECT_EQ(pending_outputs(dir.path()), std::vector<std::string>{});
}

TEST(ClipRun, StreamCopyAnswersTheOutputPathAsSentAndCopiesTheProbedStreams) {
    ScratchDir dir;
    const ToolPaths tools{fake_ffmpeg(dir, kWriteVideo), fake_ffprobe(dir, kSilentVideoProbe)};
    write_file(dir.file("in.mp4"), "video");
    // The doubled slash and upper-case .MP4 must come back exactly as sent; 1.0000005 counts as no
    // speed change, so the source is stream-copied.
    const std::string output = dir.path() + "//copy.MP4";
    EXPECT_EQ(outcome([&] {
                  return clip_v2_with(tools, dir.file("in.mp4"), output, "00:00:01.000", "00:00:02.000", std::nullopt,
                                      1.0000005);
              }),
              "ok:" + output);
    // In the logged line, -hide_banner leads, only 0:v:0 is mapped since the probe found no sound,
    // -f mp4 matches the .MP4 extension and the output is file:/proc/self/fd/3.
    EXPECT_EQ(read_file(output), read_file(dir.file("video.mp4")));
    // The source has a picture and no sound.
    EXPECT_EQ(read_file(dir.file("ffmpeg.log")), "-hide_banner\n-y\n-ss\n00:00:01.000\n-format_whitelist\n" +
                                                     std::string(kSourceFormats) + "\n-i\nfile:" + dir.file("in.mp4") +
                                                     "\n-t\n00:00:02.000\n-map\n0:v:0\n-c:v\ncopy\n-avoid_negative_"
                                                     "ts\nmake_zero\n-f\nmp4\nfile:/proc/self/fd/3\n");
}

TEST(ClipRun, ClipsOfAnUnchangedSourceProbeItOnce) {
    ScratchDir dir;
    const ToolPaths tools{fake_ffmpeg(dir, kWriteVideo), fake_ffprobe(dir, kSilentVideoProbe)};
    const std::string source = dir.file("in.mp4");
    write_file(source, "video");
    auto probes = [&] {
        // Counts probes as lines in ffprobe.log.
        const std::string log = read_file(dir.file("ffprobe.log"));
        return std::count(log.begin(), log.end(), '\n');
    };
    auto clip = [&](const std::string& video, std::optional<double> speed) {
        return outcome([&] {
            return clip_v2_with(tools, video, dir.file("out.mp4"), "0", "1", NormalizeTarget{160, 120, 30, 1, false},
                                speed);
        });
    };
    auto copy = [&](const std::string& video) {
        return outcome([&] { return clip_with(tools, video, dir.file("out.mp4"), "0", "1"); });
    };

    // The page probes every video it is given.
    probe_video(tools.ffprobe, source);
    ASSERT_EQ(probes(), 1);
    EXPECT_EQ(copy(source), "ok:" + dir.file("out.mp4"));
    EXPECT_EQ(copy(source), "ok:" + dir.file("out.mp4"));
    EXPECT_EQ(clip(source, 2.0), "ok:" + dir.file("out.mp4"));
    // Two copies and a re-encoded clip all reuse what the first probe found.
    EXPECT_EQ(probes(), 1);
    // Asked again, the page's probe looks afresh.
    probe_video(tools.ffprobe, source);
    EXPECT_EQ(probes(), 2);

    // A source written anew is probed anew, also at the same size.
    write_file(source, "other video");
    // The new contents change the size, so the first copy probes again and the second reuses that.
    copy(source);
    copy(source);
    EXPECT_EQ(probes(), 3);
    // The same size this time: the pause lets the file's times differ, so the change is still
    // seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    write_file(source, "other_video");
    copy(source);
    EXPECT_EQ(probes(), 4);
}

TEST(SourceCache, KeepsTheSourcesUsedLast) {
    // Identities differ only by inode; the other parts are fixed.
    auto identity = [](ino_t inode) { return FileIdentity{1, inode, 100, {5, 6}, {7, 8}}; };
    auto facts = [](std::uint32_t width) {
        SourceFacts f;
        f.probe.width = width;
        return f;
    };
    auto width_of = [](const std::string& ffprobe, const FileIdentity& id) {
        const auto found = remembered_source_facts(ffprobe, id);
        return found ? static_cast<int>(found->probe.width) : -1;
    };
    remember_source_facts("ffprobe", identity(1), facts(640));
    EXPECT_EQ(width_of("ffprobe", identity(1)), 640);
    // Facts are kept per ffprobe path as well as per file.
    EXPECT_EQ(width_of("other-ffprobe", identity(1)), -1);
    FileIdentity touched = identity(1);
    touched.changed.tv_nsec += 1;
    // A change time one nanosecond later counts as another file.
    EXPECT_EQ(width_of("ffprobe", touched), -1);

    // Filled to the bound while the first is still in use: the second goes.
    for (ino_t inode = 2; inode <= kSourceCacheCapacity; ++inode)
        remember_source_facts("ffprobe", identity(inode), facts(1));
    // Looking the first entry up marks it as used last, so the next insertion passes over it.
    EXPECT_EQ(width_of("ffprobe", identity(1)), 640);
    remember_source_facts("ffprobe", identity(1000), facts(2));
    EXPECT_EQ(width_of("ffprobe", identity(1)), 640);
    // identity(2), now the least recently used, was dropped to make room for 1000, while 3 stays.
    EXPECT_EQ(width_of("ffprobe", identity(2)), -1);
    EXPECT_EQ(width_of("ffprobe", identity(3)), 1);
    EXPECT_EQ(width_of("ffprobe", identity(1000)), 2);
}

TEST(ClipRun, ChecksComeInOrderBeforeAnyToolRuns) {
    ScratchDir dir;
    const ToolPaths tools{fake_ffmpeg(dir, kWriteVideo), fake_ffprobe(dir, kSilentVideoProbe)};
    write_file(dir.file("in.mp4"), "video");
    const std::string missing = dir.file("missing.mp4");
    const NormalizeTarget target{320, 240, 30, 1, true};
    // The missing video is reported even with the invalid speed 100, so the file is checked before
    // the speed; a path with a NUL byte shows it as \0 in the message, and a speed is refused only
    // for a video that exists.
    struct {
        std::string video;
        std::optional<double> speed;
        std::string expected;
    } cases[] = {
        {missing, 100.0, "error:视频文件不存在: " + missing},
        {missing, std::nullopt, "error:视频文件不存在: " + missing},
        // A NUL byte makes an invalid path, never a shorter one.
        {dir.file("in.mp4") + std::string("\0.txt", 5), std::nullopt,
         "error:视频文件不存在: " + dir.file("in.mp4") + "\\0.txt"},
        {dir.file("in.mp4"), 0.0499, "error:无效的 playback_speed: 0.0499"},
        {dir.file("in.mp4"), 25.0, "error:无效的 playback_speed: 25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { return clip_v2_with(tools, c.video, dir.file("o.mp4"), "0", "1", target, c.speed); }),
                  c.expected);
    }
    // Neither tool ran for any of these.
    EXPECT_FALSE(file_exists(dir.file("ffmpeg.log")));
    EXPECT_FALSE(file_exists(dir.file("ffprobe.log")));

    // ffmpeg_clip tests nothing itself: FFmpeg reports a missing video.
    const std::string failing = write_fake_tool(dir.path(), "ffmpeg-failing", "echo 'No such file' >&2; exit 1");
    EXPECT_EQ(outcome([&] {
                  return clip_with({failing, "ffprobe"}, missing, dir.file("o.mp4"), "0", "1");
              }),
              "error:FFmpeg 剪辑失败: No such file\n");
}

TEST(ClipRun, ReencodingProbesFirstAndPrefixesItsFailure) {
    ScratchDir dir;
    write_file(dir.file("in.mp4"), "video");
    // Only a sound stream, so the probe finds no picture.
    const ToolPaths audio_only{fake_ffmpeg(dir, kWriteVideo),
                               fake_ffprobe(dir, R"({"streams": [{"codec_type": "audio"}], "format": {}})")};
    EXPECT_EQ(outcome([&] {
                  return clip_v2_with(audio_only, dir.file("in.mp4"), dir.file("o.mp4"), "0", "1", std::nullopt, 2.0);
              }),
              "error:抽片前 probe 失败: 找不到视频流");
    // The probe failed before FFmpeg was started.
    EXPECT_FALSE(file_exists(dir.file("ffmpeg.log")));

    const ToolPaths silent{audio_only.ffmpeg, fake_ffprobe(dir, kSilentVideoProbe)};
    // ensureAudio on a source the probe finds without sound.
    const std::string output = dir.file("o.mp4");
    EXPECT_EQ(outcome([&] {
                  return clip_v2_with(silent, dir.file("in.mp4"), output, "00:00:03.000", "00:00:04.000",
                                      NormalizeTarget{320, 240, 25, 1, true}, std::nullopt);
              }),
              "ok:" + output);
    const std::string log = read_file(dir.file("ffmpeg.log"));
    // The silent input and its map are there because the probe found no audio.
    EXPECT_NE(log.find("\nanullsrc=channel_layout=stereo:sample_rate=48000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n1:a:0\n-shortest\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tessaline
