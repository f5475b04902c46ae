// The video commands driven through the command runner as a child process,
// with relative paths whose names FFmpeg would otherwise take for an option
// or a protocol.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/video_fixtures.h"

namespace tessaline {
namespace {

// Ordered, so that the answers' key order can be checked.
using json = nlohmann::ordered_json;
using namespace testing;

// Runs tessaline-invoke in `folder` with one call per request and gives the
// answers by id.
std::map<int, json> invoke_in(const std::string& folder, const std::vector<json>& requests) {
    // Each request is serialised as one JSON line into a file that then becomes the tool's
    // standard input, so every request in the vector is answered by a single run of the tool.
    std::string lines;
    for (const auto& request : requests) lines += request.dump() + "\n";
    const std::string request_file = folder + "/requests.jsonl";
    write_file(request_file, lines);
    // The shell changes into `folder` first, so relative paths in requests resolve there. Folder,
    // binary and request file arrive as $1 to $3 rather than being spliced into the script, so
    // blanks or quotes in the scratch path need no escaping. `exec` makes the exit code the tool's
    // own.
    const ProcessOutput run = run_process(
        "/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" < \"$3\"", "sh", folder, TESSALINE_INVOKE_PATH, request_file});
    // The request file is removed before the caller inspects the folder, so it is never counted
    // among its entries.
    std::remove(request_file.c_str());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<int, json> answers;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        // With exceptions off, a line that is not JSON parses to a discarded value, which is not
        // an object, so it is reported and skipped rather than thrown.
        const json answer = json::parse(line, nullptr, false);
        EXPECT_TRUE(answer.is_object()) << line;
        // Answers are keyed by their own id, so the order of output lines does not matter; a
        // repeated id overwrites the earlier answer, and the size check below then catches it.
        if (answer.is_object()) answers[answer["id"].get<int>()] = answer;
    }
    EXPECT_EQ(answers.size(), requests.size()) << run.out;
    return answers;
}

json call(int id, const char* cmd, json args) { return {{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}; }

std::string error_of(const json& answer) {
    // An answer with no "ok" key counts as success and yields "(ok)", so an error-text comparison
    // fails with a readable message instead of a JSON type error.
    return answer.value("ok", true) ? "(ok)" : answer["error"].get<std::string>();
}

TEST(InvokeVideoCommands, RelativeAndOddNamesAreReadAsFiles) {
    ScratchDir dir;
    // One source has audio and one has none; call 6 relies on the silent one gaining a track
    // through ensureAudio.
    make_video(dir.file("-x.mp4"), {.width = 320, .height = 240, .seconds = 2, .audio = true});
    make_video(dir.file("pipe:b.mp4"), {.width = 160, .height = 120, .rate = "15", .seconds = 2, .audio = false});
    std::filesystem::create_directory(dir.file("out"));
    const json target = {{"width", 240}, {"height", 180}, {"fpsNum", 25}, {"fpsDen", 1}, {"ensureAudio", true}};
    // Every clip spans the first second. `update` merges the extra keys, adding or overriding
    // entries such as target or playbackSpeed.
    auto clip_args = [](const char* video, const char* output, json extra = json::object()) {
        json args = {
            {"videoPath", video}, {"outputPath", output}, {"startTime", "00:00:00.000"}, {"duration", "00:00:01.000"}};
        args.update(extra);
        return args;
    };

    // Call 7's string is built with an explicit length of 11, so it keeps "\0junk" after the name;
    // call 8 pairs a missing source with an out-of-range speed to show which check comes first.
    auto first = invoke_in(
        dir.path(), {
                        call(1, "check_ffmpeg", json::object()),
                        call(2, "ffmpeg_probe", {{"videoPath", "-x.mp4"}}),
                        call(3, "get_video_duration", {{"videoPath", "pipe:b.mp4"}}),
                        call(4, "ffmpeg_clip", clip_args("-x.mp4", "concat:copy.mp4")),
                        call(5, "ffmpeg_clip_v2", clip_args("-x.mp4", "-n1.mp4", {{"target", target}})),
                        call(6, "ffmpeg_clip_v2",
                             clip_args("pipe:b.mp4", "pipe:n2.mp4", {{"target", target}, {"playbackSpeed", nullptr}})),
                        call(7, "ffmpeg_probe", {{"videoPath", std::string("-x.mp4\0junk", 11)}}),
                        call(8, "ffmpeg_clip_v2", clip_args("missing.mp4", "o.mp4", {{"playbackSpeed", 100}})),
                        call(9, "ffmpeg_merge", {{"clipPaths", json::array()}, {"outputPath", "out/m.mp4"}}),
                    });
    // `rfind` at position 0 is a prefix test.
    EXPECT_EQ(first[1]["value"].get<std::string>().rfind("ffmpeg version ", 0), 0u) << first[1];
    EXPECT_EQ(first[2]["value"]["width"], 320) << first[2];
    EXPECT_EQ(first[2]["value"]["hasAudio"], true);
    EXPECT_EQ(first[2]["value"]["aChannelLayout"], "mono");
    // The ordered_json alias keeps the answer's keys in the order they were received, so this
    // check pins the order of the probe fields.
    std::vector<std::string> keys;
    for (const auto& item : first[2]["value"].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"durationMs", "width", "height", "rFpsNum", "rFpsDen", "avgFpsNum",
                                              "avgFpsDen", "vCodec", "vProfile", "pixFmt", "sar", "rotation",
                                              "hasAudio", "aCodec", "aSampleRate", "aChannels", "aChannelLayout"}));
    EXPECT_NEAR(first[3]["value"].get<double>(), 2000, 100) << first[3];
    EXPECT_EQ(first[4]["value"], "concat:copy.mp4") << first[4];
    EXPECT_EQ(first[5]["value"], "-n1.mp4") << first[5];
    EXPECT_EQ(first[6]["value"], "pipe:n2.mp4") << first[6];
    // The path is not cut at the NUL, which would have opened "-x.mp4". The error shows the NUL
    // escaped as \0.
    EXPECT_EQ(error_of(first[7]), "视频文件不存在: -x.mp4\\0junk");
    EXPECT_EQ(error_of(first[8]), "视频文件不存在: missing.mp4");
    EXPECT_EQ(error_of(first[9]), "没有可合并的片段");
    // Each output must exist under its literal odd name, and exceed 1000 bytes, as real video
    // does.
    for (const char* made : {"concat:copy.mp4", "-n1.mp4", "pipe:n2.mp4"}) {
        EXPECT_GT(file_size(dir.file(made)), 1000) << made;
    }

    // The list lies in out/, so relative clip paths must not be read
    // against that folder.
    auto second = invoke_in(
        dir.path(), {
                        call(10, "ffmpeg_merge",
                             {{"clipPaths", {"-n1.mp4", "pipe:n2.mp4"}}, {"outputPath", "out/concat:merged.mp4"}}),
                        call(11, "ffmpeg_merge", {{"clipPaths", {"-n1.mp4", "a\nb.mp4"}}, {"outputPath", "out/x.mp4"}}),
                    });
    // A relative output path is returned exactly as given.
    EXPECT_EQ(second[10]["value"], "out/concat:merged.mp4") << second[10];
    EXPECT_EQ(error_of(second[11]), "片段路径含换行符，无法写入 concat list: a\nb.mp4");
    const json merged = probe_json(dir.file("out/concat:merged.mp4"));
    EXPECT_NEAR(duration_seconds(merged), 2.0, 0.15);
    EXPECT_NE(first_stream(merged, "audio"), nullptr);
    // That is -x.mp4, pipe:b.mp4, concat:copy.mp4, -n1.mp4, pipe:n2.mp4 and out/. The failed calls
    // and the request file left nothing at the top level.
    EXPECT_EQ(dir.entries().size(), 6u);  // the two sources, three clips and out/
    // Neither folder keeps a concat list, and the refused merge 11 never created out/x.mp4.
    for (const char* left : {"_concat_list.txt", "out/_concat_list.txt", "out/x.mp4"}) {
        EXPECT_FALSE(file_exists(dir.file(left))) << left;
    }
}

}  // namespace
}  // namespace tessaline
