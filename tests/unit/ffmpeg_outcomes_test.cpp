// What the video commands give on real FFmpeg in the cases that once went
// wrong: sound and picture of speed-changed clips, merges of cuts that
// start between keyframes, outputs that are no video, full disks, killed
// runs and outputs that name their own input. Commands run through
// tessaline-invoke where the command itself is the unit.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

#include "base/command_error.h"
#include "commands/video/ffmpeg_clip.h"
#include "commands/video/ffmpeg_merge.h"
#include "support/camera_sources.h"
#include "support/invoke_runner.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using namespace testing;

// Builds one request for the invoke runner. The extra keys are merged over the base arguments, and
// any extra key switches the command to ffmpeg_clip_v2. For example, passing {"playbackSpeed": 2}
// sends ffmpeg_clip_v2 with args that also hold playbackSpeed 2; an empty extra sends plain
// ffmpeg_clip.
json clip_call(int id, const std::string& video, const std::string& output, const std::string& start,
               const std::string& duration, json extra = json::object()) {
    json args = {{"videoPath", video}, {"outputPath", output}, {"startTime", start}, {"duration", duration}};
    args.update(extra);
    return {{"id", id}, {"cmd", extra.empty() ? "ffmpeg_clip" : "ffmpeg_clip_v2"}, {"args", args}};
}

// The clip paths go out in the order given, which the merge tests rely on to predict where each
// source's frames land.
json merge_call(int id, const std::vector<std::string>& clips, const std::string& output) {
    return {{"id", id}, {"cmd", "ffmpeg_merge"}, {"args", {{"clipPaths", clips}, {"outputPath", output}}}};
}

// Eight clips, four speeds each with and without a target, are cut from one six-second source in
// one batch. Each clip is then checked for frame count, for flash placement and for beeps lining
// up with flashes.
TEST(SpeedChangedClips, SoundAndPictureStayInStepAtEverySpeed) {
    ScratchDir dir;
    const std::string source = dir.file("flash beep.mp4");
    make_flash_beep_video(source, 6);
    const json target = {{"width", 160}, {"height", 120}, {"fpsNum", 25}, {"fpsDen", 1}, {"ensureAudio", false}};
    struct Case {
        double speed;
        bool with_target;
        std::string output;
    };
    std::vector<Case> cases;
    std::vector<json> calls;
    for (double speed : {0.25, 0.5, 2.0, 4.0}) {
        for (bool with_target : {false, true}) {
            // The call's id is its index, so cases[i] and the answer for id i describe the same
            // clip.
            cases.push_back(
                {speed, with_target, dir.file("x" + std::to_string(speed) + (with_target ? " target" : "") + ".mp4")});
            json extra = {{"playbackSpeed", speed}};
            if (with_target) extra["target"] = target;
            // [0.5, 4.5) of the source holds the flashes of seconds 1 to 4.
            calls.push_back(clip_call(static_cast<int>(calls.size()), source, cases.back().output, "00:00:00.500",
                                      "00:00:04.000", extra));
        }
    }
    // Every call goes out at once and the answer texts come back keyed by id.
    const auto results = answer_texts_by_id(calls);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string label = std::to_string(c.speed) + (c.with_target ? " with target" : "");
        ASSERT_EQ(results.at(static_cast<int>(i)), c.output) << label;
        // A target forces 25 frames a second; without one, the clip is checked against 30.
        const double fps = c.with_target ? 25 : 30;
        const DecodedFrames picture = decoded_frames(c.output);
        // Four source seconds last 4 / speed seconds in the clip. For example, speed 0.25 with a
        // target gives 16 s × 25 = 400 frames, give or take one.
        EXPECT_NEAR(static_cast<double>(picture.lumas.size()), 4 / c.speed * fps, 1) << label;
        const std::vector<double> flashes = flash_times(picture);
        // The second argument grows by 1 / speed for slowed clips and stays 0.03 for sped-up ones.
        // At speed 0.25 it is 0.12.
        const std::vector<double> beeps = beep_times(decoded_sound(c.output), 0.03 / std::min(c.speed, 1.0));
        ASSERT_EQ(flashes.size(), 4u) << label;
        ASSERT_EQ(beeps.size(), 4u) << label;
        for (std::size_t k = 0; k < 4; ++k) {
            // Source second k + 1 lies (k + 0.5) / speed into the clip.
            const double planned = (static_cast<double>(k) + 0.5) / c.speed;
            // One frame plus a millisecond of slack allows for where frame boundaries fall.
            EXPECT_NEAR(flashes[k], planned, 1 / fps + 0.001) << label << " flash " << k;
            // Sound and picture must agree to within one frame, whatever the speed.
            EXPECT_NEAR(beeps[k] - flashes[k], 0, 1 / fps) << label << " beep " << k;
        }
    }
}

TEST(MergedClips, ACutBetweenKeyframesFollowedByItsSourceMergesWhole) {
    ScratchDir dir;
    const std::string source = dir.file("source.mp4");
    make_flash_beep_video(source, 4);
    const std::string cut = dir.file("cut.mp4");
    const std::string merged = dir.file("merged.mp4");
    // The runner answers calls concurrently: the merge waits for the cut.
    // The cut starts between the keyframes at 1.5 s and 3 s; its sound runs
    // past its picture, so the source's first timestamps fall behind it:
    // FFmpeg warns of non-monotonous DTS and recovers.
    ASSERT_EQ(answer_texts_by_id({clip_call(1, source, cut, "00:00:02.100", "00:00:02.000")}).at(1), cut);
    EXPECT_EQ(answer_texts_by_id({merge_call(2, {cut, source}, merged)}).at(2), merged);
    // A whole merge lasts as long as its parts together, to within 0.1 s.
    const double expected = duration_seconds(probe_json(cut)) + duration_seconds(probe_json(source));
    EXPECT_NEAR(duration_seconds(probe_json(merged)), expected, 0.1);
    // Equal frame counts show that no frame of either part was lost or duplicated at the seam.
    EXPECT_EQ(decoded_frames(merged).lumas.size(),
              decoded_frames(cut).lumas.size() + decoded_frames(source).lumas.size());
}

// When the picture turns white, played at a steady 30 frames a second as a
// player shows it: frames whose times collide with others' are dropped.
std::vector<double> steady_flash_times(const std::string& path) {
    // The fps=30 filter resamples the picture to a steady rate. Scaling to 4×4 grey makes every
    // frame exactly 16 bytes on stdout.
    const ProcessOutput pixels =
        run_process(ffmpeg_path(), {"-v", "error", "-nostdin", "-i", "file:" + path, "-map", "0:v:0", "-vf",
                                    "fps=30,scale=4:4,format=gray", "-f", "rawvideo", "pipe:1"});
    EXPECT_EQ(pixels.exit_code, 0) << pixels.err;
    DecodedFrames picture;
    // Any partial trailing frame of fewer than 16 bytes is ignored.
    for (std::size_t at = 0; at + 16 <= pixels.out.size(); at += 16) {
        double sum = 0;
        for (std::size_t i = 0; i < 16; ++i) sum += static_cast<unsigned char>(pixels.out[at + i]);
        // Each frame's time is derived from its index at 30 frames a second, not from the file's
        // timestamps.
        picture.times.push_back(static_cast<double>(picture.lumas.size()) / 30);
        picture.lumas.push_back(sum / 16);
    }
    return flash_times(picture);
}

// The source is followed by a stream-copied cut whose hidden leading packets must not show up in
// the merge.
TEST(MergedClips, ASourceFollowedByItsEditListCutMergesWhole) {
    ScratchDir dir;
    // Keyframes every 2 s: a copy from 3.5 s starts at the keyframe at 2 s
    // and hides the 45 packets before 3.5 s behind an edit list.
    const std::string source = dir.file("source.mp4");
    make_flash_beep_video(source, 8, "mp4", 60);
    const std::string cut = dir.file("cut.mp4");
    // A stream copy starting at 3.5 s makes the cut that carries the edit list.
    run_ffmpeg({"-ss", "3.5", "-i", "file:" + source, "-t", "3", "-c", "copy", "file:" + cut});
    const std::string merged = dir.file("merged.mp4");

    EXPECT_EQ(answer_texts_by_id({merge_call(1, {source, cut}, merged)}).at(1), merged);
    const double cut_seconds = duration_seconds(probe_json(cut));
    // The merge should last the eight source seconds plus the cut's probed length.
    EXPECT_NEAR(duration_seconds(probe_json(merged)), 8 + cut_seconds, 0.1);
    // The source's eight flashes, then the cut's, at 4, 5 and 6 s of the source.
    const std::vector<double> flashes = steady_flash_times(merged);
    ASSERT_EQ(flashes.size(), 11u);
    for (std::size_t k = 0; k < 11; ++k) {
        // Flashes 0 to 7 come from the source at k seconds. The cut begins at 8 s in the merge,
        // and its first flash (source second 4) lies 0.5 s into it, so k = 8, 9 and 10 are planned
        // at 8.5, 9.5 and 10.5.
        const double planned = k < 8 ? static_cast<double>(k) : 8 + 0.5 + static_cast<double>(k - 8);
        EXPECT_NEAR(flashes[k], planned, 0.15) << k;
    }
}

// A truncated source's header promises 4 s; its data ends near 2 s.
std::string make_truncated_source(const ScratchDir& dir) {
    const std::string whole = dir.file("whole.mp4");
    // +faststart puts the MP4 header at the front of the file, so it survives when the second half
    // of the bytes is cut off.
    run_ffmpeg({"-f",        "lavfi",      "-i",           "testsrc2=size=160x120:rate=30",
                "-f",        "lavfi",      "-i",           "sine=frequency=440",
                "-t",        "4",          "-c:v",         "libx264",
                "-preset",   "ultrafast",  "-g",           "15",
                "-pix_fmt",  "yuv420p",    "-c:a",         "aac",
                "-movflags", "+faststart", "file:" + whole});
    const std::string bytes = read_file(whole);
    const std::string truncated = dir.file("truncated.mp4");
    // Keeping half the bytes leaves data for roughly the first two of the four seconds.
    write_file(truncated, bytes.substr(0, bytes.size() / 2));
    return truncated;
}

// MPEG-TS whose picture ends at 2 s while its sound goes on to 4 s.
std::string make_short_picture_ts(const ScratchDir& dir) {
    const std::string ts = dir.file("camera.ts");
    // The picture source stops at 2 s while the sine runs to 4 s, giving a stream whose sound
    // outlives its picture.
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=2", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-f", "mpegts", "file:" + ts});
    return ts;
}

// Clips and merges whose spans hold no picture must fail with a readable text and leave no output
// files.
TEST(OutputsThatAreNoVideo, FailTheClipAndTheMergeAndLeaveNothing) {
    ScratchDir dir;
    const std::string truncated = make_truncated_source(dir);
    const std::string ts = make_short_picture_ts(dir);
    const std::string good = dir.file("good.mp4");
    make_video(good, {.seconds = 1});
    // What FFmpeg leaves for these spans, made directly for the merge.
    const std::string no_stream = dir.file("no stream.mp4");
    const std::string sound_only = dir.file("sound only.mp4");
    // These stream copies take spans past where the picture ends, producing inputs that have sound
    // or nothing but no video.
    run_ffmpeg({"-ss", "3", "-i", "file:" + truncated, "-t", "1", "-c", "copy", "file:" + no_stream});
    run_ffmpeg({"-ss", "2.5", "-i", "file:" + ts, "-t", "1", "-c", "copy", "file:" + sound_only});
    // Non-empty files make sure the merge fails on their content rather than on a missing path.
    ASSERT_GT(file_size(no_stream), 0);
    ASSERT_GT(file_size(sound_only), 0);

    const auto results = answer_texts_by_id({
        clip_call(1, truncated, dir.file("clip 1.mp4"), "00:00:03.000", "00:00:01.000"),
        clip_call(2, ts, dir.file("clip 2.mp4"), "00:00:02.500", "00:00:01.000"),
        clip_call(3, ts, dir.file("clip 3.mp4"), "00:00:02.500", "00:00:01.000", {{"playbackSpeed", 2}}),
        merge_call(4, {good, no_stream}, dir.file("merged 4.mp4")),
        merge_call(5, {sound_only, good}, dir.file("merged 5.mp4")),
    });
    // A clip's span past where the picture ends: it has none of it.
    EXPECT_EQ(results.at(1), "error:录像比所选片段更早结束：画面只有 0.00 秒，应有 1.00 秒");
    EXPECT_EQ(results.at(2), "error:录像比所选片段更早结束：画面只有 0.00 秒，应有 1.00 秒");
    // Only the error prefix is checked for the speed-changed clip.
    EXPECT_EQ(results.at(3).rfind("error:", 0), 0u) << results.at(3);
    EXPECT_EQ(results.at(4), "error:片段没有视频画面: " + no_stream);
    EXPECT_EQ(results.at(5), "error:片段没有视频画面: " + sound_only);
    // Neither the outputs nor the merge's concat list may remain in the directory.
    for (const char* name :
         {"clip 1.mp4", "clip 2.mp4", "clip 3.mp4", "merged 4.mp4", "merged 5.mp4", "_concat_list.txt"}) {
        EXPECT_FALSE(file_exists(dir.file(name))) << name;
    }
}

// A small tmpfs mounted for the test, unmounted at the end.
class SmallDisk {
public:
    // Mounting a tmpfs usually needs privileges. On failure, the reason from errno is kept for the
    // skip message instead of failing the test.
    explicit SmallDisk(const std::string& path, const char* size) : path_(path) {
        std::filesystem::create_directory(path_);
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            refusal_ = std::strerror(errno);
        }
    }
    // A lazy detach unmounts even if something still holds files open on the disk.
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    // Copying is deleted so that only one object ever unmounts the path.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Fills what is left of the disk.
    void fill() const {
        std::ofstream filler(file("filler"), std::ios::binary);
        const std::string block(4096, 'x');
        // Blocks of 4 KiB are written until the stream reports a failed write, which is taken as
        // the disk being full.
        while (filler.write(block.data(), block.size())) {
        }
    }

private:
    std::string path_;
    bool mounted_ = false;
    std::string refusal_;
};

TEST(FullDisk, FailsTheClipAndTheMergeAndLeavesNothing) {
    ScratchDir dir;
    // 256 KiB is too small for the source, which the next assertion requires to be over 400 KiB.
    const SmallDisk disk(dir.file("disk"), "256k");
    if (!disk.mounted()) GTEST_SKIP() << "this machine refuses to mount a tmpfs: " << disk.refusal();
    const std::string source = dir.file("source.mp4");
    make_video(source, {.width = 640, .height = 480, .seconds = 3});
    ASSERT_GT(file_size(source), 400 * 1024) << "the source must not fit on the small disk";
    const std::string small_clip = dir.file("small.mp4");
    make_video(small_clip, {.seconds = 1});

    const auto results = answer_texts_by_id({
        clip_call(1, source, disk.file("clip.mp4"), "00:00:00.000", "00:00:03.000"),
        clip_call(
            2, source, disk.file("clip v2.mp4"), "00:00:00.000", "00:00:03.000",
            {{"target", {{"width", 640}, {"height", 480}, {"fpsNum", 30}, {"fpsDen", 1}, {"ensureAudio", true}}}}),
        merge_call(3, {source, source}, disk.file("merged.mp4")),
    });
    // Every command, including the one that normalises to a target, must report an error rather
    // than a path.
    for (int id : {1, 2, 3}) EXPECT_EQ(results.at(id).rfind("error:", 0), 0u) << id << ": " << results.at(id);
    // Partial outputs must be removed from the small disk after each failure.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("disk")));

    // With no room for a single byte; the list needs none on the disk.
    disk.fill();
    // A merge of one small clip on a disk with no room left must surface FFmpeg's own message.
    const auto full = answer_texts_by_id({merge_call(4, {small_clip}, disk.file("merged.mp4"))});
    EXPECT_EQ(full.at(4).rfind("error:FFmpeg 合并失败: ", 0), 0u) << full.at(4);
    EXPECT_NE(full.at(4).find("No space left on device"), std::string::npos) << full.at(4);
    EXPECT_FALSE(file_exists(disk.file("merged.mp4")));
    // No leftover temporary outputs may remain in the disk directory either.
    EXPECT_EQ(pending_outputs(dir.file("disk")), std::vector<std::string>{});
}

// The real FFmpeg at native speed, killed once its output holds data.
std::string ffmpeg_killed_mid_run(const ScratchDir& dir) {
    // The wrapper script takes its last argument, minus any file: prefix, as the output. A
    // background loop waits until that file is non-empty and then sends SIGKILL to $$, the shell's
    // pid. Because exec replaces the shell with FFmpeg, FFmpeg is the process killed, and -re
    // slows it to real time so the kill lands mid-run.
    return write_fake_tool(dir.path(), "ffmpeg-killed",
                           "for a; do out=\"${a#file:}\"; done\n"
                           "(while [ ! -s \"$out\" ]; do sleep 0.05; done; kill -KILL $$) &\n"
                           "exec '" +
                               ffmpeg_path() + "' -re \"$@\"");
}

// The result is returned as "ok:" plus the result, or as the error's text. Exceptions other than
// CommandError propagate.
std::string failure_of(const std::function<std::string()>& run) {
    try {
        return "ok:" + run();
    } catch (const CommandError& error) {
        return error.what();
    }
}

TEST(KilledFFmpeg, TheTextNamesTheSignalAndNoOutputStays) {
    ScratchDir dir;
    const std::string source = dir.file("source.mp4");
    make_video(source, {.seconds = 6});
    // Clip and merge are called directly with tool paths that pair the killing wrapper with the
    // real ffprobe.
    const ToolPaths killed{ffmpeg_killed_mid_run(dir), ffprobe_path()};

    const std::string clip = dir.file("clip.mp4");
    const std::string clip_error = failure_of(
        [&] { return clip_v2_with(killed, source, clip, "00:00:00.000", "00:00:05.000", std::nullopt, 0.5); });
    // rfind with position 0 checks only that the text begins with this line.
    EXPECT_EQ(clip_error.rfind("FFmpeg 剪辑失败: FFmpeg 被信号 SIGKILL 终止\n", 0), 0u) << clip_error;
    EXPECT_FALSE(file_exists(clip));

    const std::string merged = dir.file("merged.mp4");
    const std::string merge_error = failure_of([&] { return merge_with(killed, {source, source}, merged); });
    EXPECT_EQ(merge_error.rfind("FFmpeg 合并失败: FFmpeg 被信号 SIGKILL 终止\n", 0), 0u) << merge_error;
    EXPECT_FALSE(file_exists(merged));
    // The merge's concat list must also be removed after the kill.
    EXPECT_FALSE(file_exists(dir.file("_concat_list.txt")));
    EXPECT_EQ(pending_outputs(dir.path()), std::vector<std::string>{});
}

// Output paths that reach an input through ./, ../ or a symlink must be refused, and no input byte
// may change.
TEST(SameFile, AnOutputNamingItsInputIsRefusedAndTheInputKept) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("dir"));
    const std::string source = dir.file("dir/a.mp4");
    make_video(source, {.seconds = 2});
    const std::string clip = dir.file("dir/clip.mp4");
    // The first clip becomes the second input of the merge below.
    ASSERT_EQ(answer_texts_by_id({clip_call(1, source, clip, "00:00:00.000", "00:00:01.000")}).at(1), clip);
    const std::string link = dir.file("link.mp4");
    std::filesystem::create_symlink(source, link);
    const std::string source_bytes = read_file(source);
    const std::string clip_bytes = read_file(clip);

    // Both spellings differ as strings from the real paths but resolve to the same files.
    const std::string respelled = dir.path() + "/dir/./a.mp4";
    const std::string clip_respelled = dir.path() + "/dir/../dir/clip.mp4";
    const json speed = {{"playbackSpeed", 2}};
    const auto results = answer_texts_by_id({
        clip_call(2, source, respelled, "00:00:00.000", "00:00:01.000"),
        clip_call(3, source, link, "00:00:00.000", "00:00:01.000"),
        clip_call(4, source, respelled, "00:00:00.000", "00:00:01.000", speed),
        clip_call(5, source, link, "00:00:00.000", "00:00:01.000", speed),
        merge_call(6, {source, clip}, clip_respelled),
    });
    EXPECT_EQ(results.at(2), "error:输出文件与源视频是同一个文件: " + respelled);
    EXPECT_EQ(results.at(3), "error:输出文件与源视频是同一个文件: " + link);
    EXPECT_EQ(results.at(4), "error:输出文件与源视频是同一个文件: " + respelled);
    EXPECT_EQ(results.at(5), "error:输出文件与源视频是同一个文件: " + link);
    EXPECT_EQ(results.at(6), "error:输出文件与片段是同一个文件: " + clip_respelled);
    // Byte-for-byte comparison shows that no refused run wrote over its input.
    EXPECT_TRUE(read_file(source) == source_bytes);
    EXPECT_TRUE(read_file(clip) == clip_bytes);
}

}  // namespace
}  // namespace tessaline
