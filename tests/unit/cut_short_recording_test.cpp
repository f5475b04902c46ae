// Recordings whose pictures stop before their header says they do (a dead
// battery, a crashed recorder, a file cut while being read): a clip that
// does not show pictures for its whole span fails and leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/video/ffmpeg_clip.h"
#include "commands/video/ffmpeg_output.h"
#include "commands/video/video_commands.h"
#include "commands/video/video_texts.h"
#include "support/command_outcome.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using namespace testing;

// The time of the last video packet ffprobe reads from the file.
double last_picture_seconds(const std::string& path) {
    const ProcessOutput run = run_process(ffprobe_path(), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                           "packet=pts_time", "-of", "csv=p=0", "file:" + path});
    double last = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = run.out.substr(start, end - start);
        if (!line.empty() && line != "N/A") last = std::max(last, std::stod(line));
    }
    return last;
}

// A camera recording: keyframes every 2 s, sound throughout, in Matroska.
void make_recording(const std::string& path, int seconds) {
    run_ffmpeg({"-f",          "lavfi",
                "-i",          "testsrc2=size=160x120:rate=30",
                "-f",          "lavfi",
                "-i",          "sine=frequency=440:sample_rate=48000",
                "-t",          std::to_string(seconds),
                "-c:v",        "libx264",
                "-preset",     "ultrafast",
                "-g",          "60",
                "-pix_fmt",    "yuv420p",
                "-c:a",        "aac",
                "file:" + path});
}

void keep_first_part(const std::string& path, double share) {
    const std::string bytes = read_file(path);
    write_file(path, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * share)));
}

// "error:{the text}" starts with the refusal of a short picture.
bool ends_earlier(const std::string& result) {
    return result.rfind(std::string("error:") + kRecordingEndsEarlyText + "：画面只有 ", 0) == 0;
}

std::string clock_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%06.3f", static_cast<int>(seconds) / 3600,
                  static_cast<int>(seconds) / 60 % 60, seconds - static_cast<int>(seconds) / 60 * 60);
    return text;
}

const NormalizeTarget kTarget{160, 120, 25, 1, true};

TEST(CutShortRecording, ClipsPastOrAcrossWherePicturesEndFailAndLeaveNothing) {
    ScratchDir dir;
    const std::string source = dir.file("camera.mkv");
    make_recording(source, 120);
    keep_first_part(source, 0.5);
    const double picture_end = last_picture_seconds(source);
    // The header still promises the whole recording.
    ASSERT_GT(get_video_duration(source), 119'000);
    ASSERT_GT(picture_end, 40);
    ASSERT_LT(picture_end, 80);

    const std::optional<NormalizeTarget> none;
    struct Case {
        const char* name;
        double start;
        double length;
        std::optional<NormalizeTarget> target;
        std::optional<double> speed;
        bool made;
    } cases[] = {
        {"copy before the end", 10, 6, none, std::nullopt, true},
        {"2x before the end", 10, 6, none, 2.0, true},
        {"copy past the end", 95, 6, none, std::nullopt, false},
        {"copy of the mark after the end", 125, 6, none, std::nullopt, false},
        {"copy across the end", picture_end - 3, 6, none, std::nullopt, false},
        {"2x across the end", picture_end - 3, 6, none, 2.0, false},
        {"0.5x across the end", picture_end - 3, 6, none, 0.5, false},
        {"normalised across the end", picture_end - 3, 6, kTarget, std::nullopt, false},
        {"normalised past the end", 95, 6, kTarget, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::string output = dir.file(std::string(c.name) + ".mp4");
        const std::string result = outcome([&] {
            return ffmpeg_clip_v2(source, output, clock_text(c.start), clock_text(c.length), c.target, c.speed);
        });
        if (c.made) {
            EXPECT_EQ(result, "ok:" + output) << c.name;
            continue;
        }
        // A clip from past the video's end has no span at all; one from
        // past where the pictures end names how little picture it holds.
        if (c.start > 120) {
            EXPECT_EQ(result, std::string("error:") + kNoPictureText) << c.name;
        } else {
            EXPECT_TRUE(ends_earlier(result)) << c.name << ": " << result;
        }
        EXPECT_FALSE(file_exists(output)) << c.name;
    }
    EXPECT_EQ(pending_outputs(dir.path()), std::vector<std::string>{});
}

TEST(CutShortRecording, ALastClipClampedToTheVideosEndIsMade) {
    ScratchDir dir;
    // The sound runs 0.4 s past the picture, so the file's length, which
    // the page clamps a plan to, is longer than the picture.
    const std::string source = dir.file("camera.mp4");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=10", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000:duration=10.4", "-c:v", "libx264", "-preset", "ultrafast", "-g",
                "60", "-pix_fmt", "yuv420p", "-c:a", "aac", "file:" + source});
    const double length = get_video_duration(source) / 1000;
    ASSERT_GT(length, 10.3);
    const std::string start = "00:00:07.000";
    const std::string clamped = clock_text(length - 7);

    struct Case {
        const char* name;
        std::optional<NormalizeTarget> target;
        std::optional<double> speed;
    } cases[] = {
        {"copy", std::nullopt, std::nullopt},
        {"2x", std::nullopt, 2.0},
        {"0.25x", std::nullopt, 0.25},
        {"normalised", kTarget, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string output = dir.file(std::string(c.name) + ".mp4");
        EXPECT_EQ(outcome([&] { return ffmpeg_clip_v2(source, output, start, clamped, c.target, c.speed); }),
                  "ok:" + output)
            << c.name;
    }
}

TEST(CutShortRecording, ASourceCutWhileFFmpegReadsItFails) {
    ScratchDir dir;
    const std::string source = dir.file("camera.mkv");
    make_recording(source, 20);
    // The probe sees the whole file; the recording is cut just before
    // FFmpeg opens it, as a recorder that crashes during the run leaves it.
    write_file(dir.file("source.path"), source);
    write_file(dir.file("ffmpeg.path"), ffmpeg_path());
    const std::string ffmpeg = write_fake_tool(dir.path(), "ffmpeg",
                                               "here=\"$(dirname \"$0\")\"\n"
                                               "source=\"$(cat \"$here/source.path\")\"\n"
                                               "truncate -s $(($(stat -c %s \"$source\") / 3)) \"$source\"\n"
                                               "exec \"$(cat \"$here/ffmpeg.path\")\" \"$@\"");
    const std::string output = dir.file("clip.mp4");
    const std::string result = outcome([&] {
        return clip_with(ToolPaths{ffmpeg, ffprobe_path()}, source, output, "00:00:02.000", "00:00:12.000");
    });
    EXPECT_TRUE(ends_earlier(result)) << result;
    EXPECT_FALSE(file_exists(output));
    EXPECT_EQ(pending_outputs(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tessaline
