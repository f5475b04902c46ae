// The in-process read-back: which files show a video frame, read as which
// containers, and what it costs to find out.
#include "commands/video/media_check.h"

#include <gtest/gtest.h>

#include "base/path_arguments.h"
#include "support/invoke_runner.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using namespace testing;

// A stream copy whose edit list hides the packets before `start` back to
// the keyframe it begins at, as FFmpeg writes it when timestamps are not
// moved to zero.
void cut_with_edit_list(const std::string& source, const std::string& cut, const std::string& start) {
    run_ffmpeg({"-ss", start, "-i", "file:" + source, "-t", "2", "-c", "copy", "file:" + cut});
}

// A 6 s camera-like video: keyframes every 2 s, B-frames, open groups of
// pictures.
std::string camera_video(const ScratchDir& dir) {
    const std::string camera = dir.file("camera.mp4");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-t", "6", "-c:v", "libx264", "-preset", "fast",
                "-bf", "3", "-g", "60", "-x264-params", "open-gop=1:scenecut=0", "-pix_fmt", "yuv420p",
                "file:" + camera});
    return camera;
}

TEST(VideoFrameCheck, FindsAFrameInEveryVideoAndNoneElsewhere) {
    ScratchDir dir;
    const std::string plain = dir.file("plain.mp4");
    make_video(plain, {.seconds = 1});
    const std::string camera = camera_video(dir);
    // The cut at 3.5 s hides 45 packets, and the frames of its first five packets are never shown.
    const std::string edit_list_cut = dir.file("edit list cut.mp4");
    cut_with_edit_list(camera, edit_list_cut, "3.5");
    const std::string lossless = dir.file("lossless.mkv");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-t", "1", "-c:v", "ffv1", "file:" + lossless});
    const std::string screen = dir.file("screen.webm");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-t", "1", "-c:v", "libvpx-vp9", "-deadline",
                "realtime", "-cpu-used", "8", "file:" + screen});
    const std::string transport = dir.file("camera.ts");
    run_ffmpeg({"-i", "file:" + plain, "-c", "copy", "-f", "mpegts", "file:" + transport});
    // Its streams are announced only by their first packets.
    const std::string flash = dir.file("stream.flv");
    run_ffmpeg({"-i", "file:" + plain, "-c", "copy", "-f", "flv", "file:" + flash});
    const std::string sound = dir.file("sound.m4a");
    run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-c:a", "aac", "file:" + sound});
    const std::string text = dir.file("text.mp4");
    write_file(text, "not a video");
    // Files that name or hold other files are no video containers.
    const std::string playlist = dir.file("playlist.mp4");
    write_file(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile:" + plain + "\n#EXT-X-ENDLIST\n");
    const std::string list = dir.file("list.mp4");
    write_file(list, "ffconcat version 1.0\nfile 'file:" + plain + "'\n");
    const std::string image = dir.file("image.mp4");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120", "-frames:v", "1", "-f", "image2", "-c:v", "png",
                "file:" + image});

    const std::optional<std::string> frame;
    const std::optional<std::string> no_frame = "";
    const std::optional<std::string> refused = "Invalid argument";
    struct {
        std::string path;
        std::optional<std::string> expected;
    } cases[] = {
        {plain, frame},
        {edit_list_cut, frame},
        {lossless, frame},
        {screen, frame},
        {transport, frame},
        {flash, frame},
        {sound, no_frame},
        {text, "Invalid data found when processing input"},
        {dir.file("missing.mp4"), "No such file or directory"},
        {playlist, refused},
        {list, refused},
        {image, refused},
        {plain + std::string("\0.txt", 5), refused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(video_frame_problem(c.path), c.expected) << path_for_display(c.path);
    }
}

TEST(VideoFrameCheck, ReadsPastAWholeGroupOfPicturesButNeverAWholeLongFile) {
    ScratchDir dir;
    // One keyframe in 50 s: a cut hides every packet back to the start.
    const std::string source = dir.file("long group.mp4");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30", "-t", "50", "-c:v", "libx264", "-preset",
                "veryfast", "-g", "1500", "-keyint_min", "1500", "-x264-params", "scenecut=0", "-pix_fmt", "yuv420p",
                "file:" + source});
    struct {
        const char* start;
        int hidden_packets;
        std::optional<std::string> expected;
    } cases[] = {
        {"20", 600, std::nullopt},
        // Past the budget, the read stops without a frame.
        {"45", 1350, ""},
    };
    for (const auto& c : cases) {
        const std::string cut = dir.file(std::string("cut at ") + c.start + ".mp4");
        cut_with_edit_list(source, cut, c.start);
        const ProcessOutput flags = run_process(
            ffprobe_path(), {"-v", "error", "-show_entries", "packet=flags", "-of", "csv=p=0", "file:" + cut});
        std::size_t hidden = 0;
        for (std::size_t at = 0; (at = flags.out.find('D', at)) != std::string::npos; ++at) ++hidden;
        EXPECT_EQ(hidden, static_cast<std::size_t>(c.hidden_packets)) << c.start;
        EXPECT_EQ(video_frame_problem(cut), c.expected) << c.start;
    }
}

TEST(VideoFrameCheck, WritesNothingOfItsOwnToStandardError) {
    ScratchDir dir;
    const std::string clip = dir.file("clip.mp4");
    make_video(clip, {.seconds = 1});
    const std::string broken = dir.file("broken.mp4");
    const std::string bytes = read_file(clip);
    write_file(broken, bytes.substr(0, bytes.size() / 2));
    const nlohmann::json merge = {{"id", 1},
                                  {"cmd", "ffmpeg_merge"},
                                  {"args", {{"clipPaths", {clip, broken}}, {"outputPath", dir.file("m.mp4")}}}};
    const InvokeRun run = run_invoke({merge});
    EXPECT_EQ(run.answers.at("1")["error"], "片段无法读取: " + broken + ": Invalid data found when processing input");
    EXPECT_EQ(run.err, "");
}

TEST(VideoReadBack, MeasuresTheShownPicturesFromTheirPacketsAlone) {
    ScratchDir dir;
    const std::string plain = dir.file("plain.mp4");
    make_video(plain, {.rate = "25", .seconds = 2});
    const std::string camera = camera_video(dir);
    // The packets from the keyframe at 2 s up to 3.5 s are hidden.
    const std::string edit_list_cut = dir.file("edit list cut.mp4");
    cut_with_edit_list(camera, edit_list_cut, "3.5");
    // A recording that stopped halfway through writing: its data ends
    // where its pictures do.
    const std::string whole = dir.file("whole.mkv");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-t", "8", "-c:v", "libx264", "-preset",
                "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", "file:" + whole});
    const std::string bytes = read_file(whole);
    const std::string half = dir.file("half.mkv");
    write_file(half, bytes.substr(0, bytes.size() / 2));
    const std::string transport = dir.file("camera.ts");
    run_ffmpeg({"-i", "file:" + camera, "-c", "copy", "-f", "mpegts", "file:" + transport});

    struct {
        std::string path;
        double low;
        double high;
        double frame;
    } cases[] = {
        {plain, 1.999, 2.001, 0.04},
        // Not the 1.5 s hidden before the cut; a few B-frames' packets past
        // its end are copied too.
        {edit_list_cut, 1.95, 2.2, 1.0 / 30},
        {whole, 7.999, 8.001, 1.0 / 30},
        {half, 2.5, 5.5, 1.0 / 30},
        {transport, 5.95, 6.05, 1.0 / 30},
    };
    for (const auto& c : cases) {
        const VideoReadBack read = read_back_video(c.path, true);
        EXPECT_EQ(read.problem, std::nullopt) << c.path;
        ASSERT_TRUE(read.shown_seconds) << c.path;
        EXPECT_GE(*read.shown_seconds, c.low) << c.path;
        EXPECT_LE(*read.shown_seconds, c.high) << c.path;
        EXPECT_NEAR(read.frame_seconds, c.frame, 0.0015) << c.path;
        // Without a span asked for, the read stops at the first shown packet.
        EXPECT_EQ(read_back_video(c.path, false).shown_seconds, std::nullopt) << c.path;
    }
}

// An MP4 or MOV file is read at its ends only; what that finds is what all
// its packets show. 20 s with B-frames, open groups of pictures and sound.
TEST(VideoReadBack, MeasuresALongIndexedFileFromItsEnds) {
    ScratchDir dir;
    const auto record = [&dir](const std::string& name, std::vector<std::string> format) {
        const std::string path = dir.file(name);
        std::vector<std::string> args{"-f",       "lavfi",    "-i",           "testsrc2=size=160x120:rate=30",
                                      "-f",       "lavfi",    "-i",           "sine=frequency=440:sample_rate=48000",
                                      "-t",       "20",       "-c:v",         "libx264",
                                      "-preset",  "veryfast", "-bf",          "3",
                                      "-g",       "60",       "-x264-params", "open-gop=1:scenecut=0",
                                      "-pix_fmt", "yuv420p",  "-c:a",         "aac"};
        args.insert(args.end(), format.begin(), format.end());
        args.push_back("file:" + path);
        run_ffmpeg(args);
        return path;
    };
    const std::string mp4 = record("camera.mp4", {});
    const std::string mov = record("camera.mov", {});
    // Written in fragments, as a recording that may stop at any time: no
    // index up front.
    const std::string fragmented = record("fragmented.mp4", {"-movflags", "frag_keyframe+empty_moov"});
    // From the keyframe at 6 s, whose packets up to 7.5 s the edit list
    // hides, to 17.5 s.
    const std::string cut = dir.file("cut.mp4");
    run_ffmpeg({"-ss", "7.5", "-i", "file:" + mp4, "-t", "10", "-c", "copy", "file:" + cut});
    // The index in front still lists all 20 s, the data stops at about 11 s.
    const std::string truncated = record("truncated.mp4", {"-movflags", "+faststart"});
    const std::string bytes = read_file(truncated);
    write_file(truncated, bytes.substr(0, bytes.size() * 55 / 100));

    // Sound from 3 s on: the head is read on to its first packet.
    const std::string late_sound = dir.file("late sound.mp4");
    run_ffmpeg({"-f",
                "lavfi",
                "-i",
                "testsrc2=size=160x120:rate=30",
                "-itsoffset",
                "3",
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=440:sample_rate=48000",
                "-t",
                "20",
                "-c:v",
                "libx264",
                "-preset",
                "veryfast",
                "-g",
                "60",
                "-pix_fmt",
                "yuv420p",
                "-c:a",
                "aac",
                "file:" + late_sound});

    struct {
        std::string path;
        double low;
        double high;
        double picture_start;
    } cases[] = {
        {mp4, 19.999, 20.001, 0},
        {late_sound, 19.999, 20.001, 0},
        {mov, 19.999, 20.001, 0},
        // No edit list hides the first B-frames' delay.
        {fragmented, 19.999, 20.001, 2.0 / 30},
        // A few B-frames' packets past its end are copied too; the edit list
        // starts its shown pictures at 0.
        {cut, 9.95, 10.2, 0},
        {truncated, 9, 13, 0},
    };
    for (const auto& c : cases) {
        const VideoReadBack read = read_back_video(c.path, true);
        EXPECT_EQ(read.problem, std::nullopt) << c.path;
        ASSERT_TRUE(read.shown_seconds && read.picture_start && read.picture_end && read.sound_start) << c.path;
        EXPECT_GE(*read.shown_seconds, c.low) << c.path;
        EXPECT_LE(*read.shown_seconds, c.high) << c.path;
        EXPECT_NEAR(*read.picture_end - *read.picture_start, *read.shown_seconds, 0.000001) << c.path;
        EXPECT_NEAR(read.frame_seconds, 1.0 / 30, 0.0015) << c.path;
        EXPECT_NEAR(*read.picture_start, c.picture_start, 0.000001) << c.path;
        const ProcessOutput first_sound =
            run_process(ffprobe_path(), {"-v", "error", "-select_streams", "a", "-read_intervals", "%+#1",
                                         "-show_entries", "packet=pts_time", "-of", "csv=p=0", "file:" + c.path});
        EXPECT_NEAR(*read.sound_start, std::stod(first_sound.out), 0.000001) << c.path;
    }
}

TEST(OutputMuxer, IsTheOneFFmpegChoosesForTheName) {
    const std::optional<std::string> none;
    struct {
        const char* path;
        std::optional<std::string> muxer;
    } cases[] = {
        {"/out/clip.mp4", "mp4"},     {"/out/CLIP.MP4", "mp4"}, {"rel/a.mov", "mov"},        {"a.mkv", "matroska"},
        {"/out/it's a.ts", "mpegts"}, {"/out/a.webm", "webm"},  {"/out/no extension", none}, {"/out/a.unknown", none},
    };
    for (const auto& c : cases) EXPECT_EQ(muxer_for_output(c.path), c.muxer) << c.path;
}

}  // namespace
}  // namespace tessaline
