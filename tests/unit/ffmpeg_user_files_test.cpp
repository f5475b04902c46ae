// Clips and compilations never destroy a file of the user's: not a file
// under the concat list's old name, not the file a planted link names, not
// an old output whose replacement fails, not another merge's list. Real
// FFmpeg, through tessaline-invoke where the command itself is the unit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/command_error.h"
#include "commands/video/ffmpeg_clip.h"
#include "commands/video/ffmpeg_merge.h"
#include "support/command_outcome.h"
#include "support/invoke_runner.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using namespace testing;

// Builds one request in the shape run_invoke sends: an id, the command name, and args under the
// JSON keys the command reads.
json merge_call(int id, const std::vector<std::string>& clips, const std::string& output) {
    return {{"id", id}, {"cmd", "ffmpeg_merge"}, {"args", {{"clipPaths", clips}, {"outputPath", output}}}};
}

// Always asks for the first second of the video, so a good clip probes at about 1 second.
json clip_call(int id, const std::string& video, const std::string& output) {
    return {
        {"id", id},
        {"cmd", "ffmpeg_clip"},
        {"args",
         {{"videoPath", video}, {"outputPath", output}, {"startTime", "00:00:00.000"}, {"duration", "00:00:01.000"}}}};
}

// The one answer of a single call: its value, or "error:" and its text.
std::string invoke_one(const json& call) {
    // The runner exiting with 0 only means it ran to the end; a failing command comes back as an
    // answer with ok false. Answers are keyed by the id's JSON text, so id 1 is looked up as "1".
    const InvokeRun run = run_invoke({call});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const json& answer = run.answers.at(call["id"].dump());
    return answer.value("ok", false) ? answer["value"].get<std::string>()
                                     : "error:" + answer["error"].get<std::string>();
}

// Answers 0 when the probe shows no video stream or the stream has no width.
int video_width(const std::string& path) {
    const json probe = probe_json(path);
    const json* video = first_stream(probe, "video");
    return video ? video->value("width", 0) : 0;
}

TEST(ConcatListName, AFileOrALinkThereIsLeftAsItWas) {
    ScratchDir dir;
    const std::string clip = dir.file("clip.mp4");
    make_video(clip, {.seconds = 1});
    // Two passes. The first plants a regular file under the list's name; the second plants a link
    // there that points at a file elsewhere. In each pass the user's text must survive the merge.
    for (const bool planted_link : {false, true}) {
        const std::string folder = dir.file(planted_link ? "shared" : "own");
        std::filesystem::create_directory(folder);
        const std::string list_name = folder + "/_concat_list.txt";
        const std::string victim = dir.file("victim of " + std::string(planted_link ? "link" : "name") + ".txt");
        write_file(planted_link ? victim : list_name, "the user's own text\n");
        if (planted_link) std::filesystem::create_symlink(victim, list_name);

        const std::string merged = folder + "/merged.mp4";
        // Joining the same 1-second clip twice must still give a merge of about 2 seconds,
        // whatever sits at the list's name.
        EXPECT_EQ(invoke_one(merge_call(1, {clip, clip}, merged)), merged) << folder;
        EXPECT_NEAR(duration_seconds(probe_json(merged)), 2, 0.1) << folder;
        EXPECT_TRUE(read_file(planted_link ? victim : list_name) == "the user's own text\n") << folder;
        // In the link pass the link is still a link afterwards, so it was neither replaced nor
        // written through.
        EXPECT_EQ(std::filesystem::is_symlink(list_name), planted_link) << folder;
    }
}

TEST(ConcurrentMerges, IntoOneFolderEachJoinTheirOwnClips) {
    ScratchDir dir;
    // FFmpeg starts late, so that each merge's list would have been written
    // while the other's FFmpeg had yet to read it.
    const ToolPaths slow{write_fake_tool(dir.path(), "slow-ffmpeg", "sleep 1; exec '" + ffmpeg_path() + "' \"$@\""),
                         ffprobe_path()};
    const std::string small = dir.file("small.mp4");
    const std::string large = dir.file("large.mp4");
    // The sources differ in width, so each output's width shows whose clips it joined: 160 for the
    // two small, 320 for the three large.
    make_video(small, {.width = 160, .height = 120, .seconds = 1});
    make_video(large, {.width = 320, .height = 240, .seconds = 1});
    struct Merge {
        std::vector<std::string> clips;
        std::string output;
        std::string result;
    } merges[] = {{{small, small}, dir.file("two small.mp4"), ""},
                  {{large, large, large}, dir.file("three large.mp4"), ""}};
    {
        // The threads are destroyed at the closing brace below, and jthread joins on destruction,
        // so both merges have finished before the checks.
        std::vector<std::jthread> threads;
        for (Merge& merge : merges) {
            threads.emplace_back(
                [&] { merge.result = outcome([&] { return merge_with(slow, merge.clips, merge.output); }); });
        }
    }
    EXPECT_EQ(merges[0].result, "ok:" + merges[0].output);
    EXPECT_EQ(merges[1].result, "ok:" + merges[1].output);
    EXPECT_EQ(video_width(merges[0].output), 160);
    // The durations of 2 and 3 seconds confirm that each output holds its own clip count and not
    // the other merge's list.
    EXPECT_NEAR(duration_seconds(probe_json(merges[0].output)), 2, 0.1);
    EXPECT_EQ(video_width(merges[1].output), 320);
    EXPECT_NEAR(duration_seconds(probe_json(merges[1].output)), 3, 0.1);
}

TEST(ReplacedCompilation, StaysWholeWhenTheNewOneFailsAndIsReplacedWhenItWorks) {
    ScratchDir dir;
    const std::string clip = dir.file("clip.mp4");
    make_video(clip, {.seconds = 1});
    const std::string lossless = dir.file("lossless.mkv");
    // A 1-second FFV1 video in MKV. The "file:" prefix makes FFmpeg read the name as a plain file
    // path.
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-t", "1", "-c:v", "ffv1", "file:" + lossless});
    const std::string compilation = dir.file("highlight.mp4");
    // ASSERT, because every later check compares against this first compilation.
    ASSERT_EQ(invoke_one(merge_call(1, {clip}, compilation)), compilation);
    const std::string old_bytes = read_file(compilation);

    // MP4 cannot hold FFV1: FFmpeg fails once it has opened its output.
    const std::string failed = invoke_one(merge_call(2, {lossless}, compilation));
    EXPECT_EQ(failed.rfind("error:FFmpeg 合并失败: ", 0), 0u) << failed;
    // The failed merge leaves the earlier compilation byte for byte as it was.
    EXPECT_TRUE(read_file(compilation) == old_bytes);

    EXPECT_EQ(invoke_one(merge_call(3, {clip, clip, clip}, compilation)), compilation);
    EXPECT_NEAR(duration_seconds(probe_json(compilation)), 3, 0.1);
    // After one failure and one replacement, nothing pending is left behind in the folder.
    EXPECT_EQ(pending_outputs(dir.path()), std::vector<std::string>{});
}

TEST(PlantedLink, AtAClipsNameIsReplacedAndTheFileItNamesKept) {
    ScratchDir dir;
    const std::string source = dir.file("source.mp4");
    make_video(source, {.seconds = 2});
    const std::string victim = dir.file("private.txt");
    write_file(victim, "not to be overwritten\n");
    const std::string clip = dir.file("clip_1.mp4");
    // Before the clip runs, the output name is a link to the user's file.
    std::filesystem::create_symlink(victim, clip);

    EXPECT_EQ(invoke_one(clip_call(1, source, clip)), clip);
    EXPECT_TRUE(read_file(victim) == "not to be overwritten\n");
    // The clip puts a regular file of its own at the name instead of writing through the link, so
    // the victim keeps its text.
    EXPECT_FALSE(std::filesystem::is_symlink(clip));
    EXPECT_NEAR(duration_seconds(probe_json(clip)), 1, 0.1);
}

TEST(MovedOutputFolder, KeepsNothingOfTheRunAndTheOlderFileAsItWas) {
    ScratchDir dir;
    const std::string source = dir.file("source.mp4");
    make_video(source, {.seconds = 3});
    // At the source's own pace, so that FFmpeg is still writing when the folder moves.
    const ToolPaths paced{write_fake_tool(dir.path(), "paced-ffmpeg", "exec '" + ffmpeg_path() + "' -re \"$@\""),
                          ffprobe_path()};
    const std::string folder = dir.file("片段");
    std::filesystem::create_directory(folder);
    const std::string output = folder + "/clip_001.mp4";
    // An older file already sits under the output's name and must come through the failed run
    // untouched.
    write_file(output, "the older clip\n");

    std::string result;
    std::jthread run(
        [&] { result = outcome([&] { return clip_with(paced, source, output, "00:00:00.000", "00:00:02.500"); }); });
    // The file FFmpeg writes has no name: it is found as FFmpeg's output
    // descriptor (the probe before it opens the source at that number).
    const auto written = [&] {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream children(task.path() / "children");
            for (std::string child; children >> child;) {
                const std::string process = "/proc/" + child;
                std::ifstream command(process + "/cmdline", std::ios::binary);
                const std::string line{std::istreambuf_iterator<char>(command), {}};
                struct stat output {};
                // The 21-character literal includes the terminating NUL, so it matches the whole
                // argument and not a longer one such as fd/30.
                if (line.find(std::string("file:/proc/self/fd/3\0", 21)) != std::string::npos &&
                    ::stat((process + "/fd/3").c_str(), &output) == 0 && output.st_size > 0) {
                    return true;
                }
            }
        }
        return false;
    };
    // Polls every 20 ms for at most 20 seconds before giving up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!written() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(written()) << "FFmpeg never wrote";
    const std::string moved = dir.file("moved");
    // Moves the folder away while FFmpeg is still writing, so the final step that names the output
    // under the old path finds no folder (os error 2).
    std::filesystem::rename(folder, moved);
    run.join();

    EXPECT_EQ(result, "error:无法保存输出文件: No such file or directory (os error 2)");
    std::vector<std::string> names;
    // Only the older clip remains in the moved folder; the run left no file of its own beside it.
    for (const auto& entry : std::filesystem::directory_iterator(moved)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"clip_001.mp4"});
    EXPECT_TRUE(read_file(moved + "/clip_001.mp4") == "the older clip\n");
    // The old folder name must not have been created again by the run.
    EXPECT_FALSE(file_exists(folder));
}

}  // namespace
}  // namespace tessaline
