// tessaline-invoke driven as a child process, as the page's Node tests use it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "base/process.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Wraps the text in single quotes and turns each quote inside it into '\'' (close, escaped quote,
// reopen), so the shell reads the whole text as one word. For example, it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Feeds `input` to the runner and answers its output lines, in order.
std::vector<json> invoke_text(const std::string& input_text, const std::string& options = "") {
    // The process id keeps test processes that run at the same time from sharing a file. Calls
    // within one process run one after another, and each removes the file before the next writes
    // it.
    const fs::path input = fs::temp_directory_path() / ("invoke-" + std::to_string(::getpid()) + ".jsonl");
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the runner reads it.
    std::ofstream(input) << input_text;
    // The shell is what redirects the file to the runner's standard input. `options` is spliced in
    // unquoted, so callers quote their own arguments, as the dialog test does with shell_quote.
    auto result = run_process(
        "/bin/sh", {"-c", std::string(TESSALINE_INVOKE_PATH) + " " + options + " < " + shell_quote(input.string())});
    fs::remove(input);
    // EXPECT rather than ASSERT because this function returns a value; the output is still split
    // and parsed after a failed exit.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<json> answers;
    std::size_t start = 0;
    // Each newline ends one answer. A trailing piece with no newline is dropped, and a line that
    // is not JSON makes json::parse throw.
    for (std::size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
        answers.push_back(json::parse(result.out.substr(start, end - start)));
    }
    return answers;
}

// Feeds `lines` and a line that is no JSON to the runner and answers its
// output, keyed by id.
std::map<std::string, json> invoke(const std::vector<json>& lines, const std::string& options = "") {
    std::string input;
    for (const auto& line : lines) input += line.dump() + "\n";
    std::map<std::string, json> answers;
    // Keys are the dumped ids: 1 becomes "1", "two" becomes "\"two\"", and the answer to the
    // non-JSON line is keyed "null". A repeated id keeps only its last answer.
    for (auto& answer : invoke_text(input + "not json\n", options)) answers[answer["id"].dump()] = answer;
    return answers;
}

TEST(Invoke, AnswersEveryLineByItsId) {
    auto answers = invoke({
        {{"id", 1}, {"cmd", "check_ffmpeg"}},
        {{"id", "two"}, {"cmd", "Check_ffmpeg"}, {"args", json::object()}},
        {{"id", 3}, {"cmd", "ffmpeg_probe"}, {"args", json::object()}},
        {{"id", 4}, {"cmd", "ffmpeg_merge"}, {"args", {{"clipPaths", json::array()}, {"outputPath", "/tmp/x.mp4"}}}},
    });
    ASSERT_EQ(answers.size(), 5u);  // four calls and the line that is no JSON
    EXPECT_TRUE(answers["1"]["ok"].get<bool>()) << answers["1"];
    EXPECT_TRUE(answers["1"]["value"].is_string());
    // Command names are matched case-sensitively, so Check_ffmpeg finds nothing.
    EXPECT_EQ(answers["\"two\""]["error"], "Command Check_ffmpeg not found");
    EXPECT_EQ(
        answers["3"]["error"],
        "invalid args `videoPath` for command `ffmpeg_probe`: command ffmpeg_probe missing required key videoPath");
    EXPECT_EQ(answers["4"]["error"], "没有可合并的片段");
    // The line that is no JSON is still answered, under a null id and with ok false.
    EXPECT_FALSE(answers["null"]["ok"].get<bool>());
}

TEST(Invoke, DeeplyNestedLinesAreAnsweredAndTheRunnerGoesOn) {
    // nested(n) gives n opening brackets and then n closing ones; for example, nested(2) is
    // "[[]]".
    const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::string deep = nested(100000);
    const std::string input = R"({"id": )" + deep +
                              R"(, "cmd": "check_ffmpeg"})"
                              "\n" +
                              R"({"id": 1, "cmd": "delete_path", "args": )" + deep + "}\n" +
                              R"({"id": 2, "cmd": "delete_path", "args": {"path": )" + nested(100) + "}}\n" +
                              R"({"id": 3, "cmd": "Check_ffmpeg"})"
                              "\n";
    // invoke_text is used rather than invoke because both deep lines answer under a null id, and a
    // map would keep only one of them.
    const auto answers = invoke_text(input);
    // Four lines in, four answers out: the runner reads on past each deep line.
    ASSERT_EQ(answers.size(), 4u);
    std::map<std::string, json> by_id;
    // Both deep answers fall on the key "null" here; only ids 2 and 3 are looked up.
    for (const auto& answer : answers) by_id[answer["id"].dump()] = answer;
    // Both deep lines: no id can be read back from them.
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                            [](const json& a) {
                                return a["id"].is_null() && a["error"] == "invalid request line: nested too deeply";
                            }),
              2);
    // A moderate depth is an ordinary call.
    EXPECT_EQ(by_id["2"]["error"],
              "invalid args `path` for command `delete_path`: invalid type: sequence, expected a string");
    EXPECT_EQ(by_id["3"]["error"], "Command Check_ffmpeg not found");
}

TEST(Invoke, DialogsAnswerFromTheScriptThenCancel) {
    const fs::path script = fs::temp_directory_path() / ("dialogs-" + std::to_string(::getpid()) + ".json");
    const fs::path log = fs::temp_directory_path() / ("dialogs-" + std::to_string(::getpid()) + ".log");
    // The script lists one answer per dialog, in order: a path, then null.
    std::ofstream(script) << json::array({"/videos/比赛 A.mp4", nullptr}).dump();
    // Removing any old log keeps a previous run's first line from passing the check below.
    fs::remove(log);
    auto answers = invoke({{{"id", 1}, {"cmd", "pick_video_file"}}},
                          "--dialogs " + shell_quote(script.string()) + " --dialog-log " + shell_quote(log.string()));
    EXPECT_EQ(answers["1"]["value"], "/videos/比赛 A.mp4");
    // The next two dialogs: the scripted null, then the exhausted list.
    auto later =
        invoke({{{"id", 1}, {"cmd", "pick_marker_file"}},
                {{"id", 2}, {"cmd", "pick_save_path"}, {"args", {{"defaultDir", ""}, {"defaultFileName", "a.mp4"}}}}},
               "--dialogs " + shell_quote(script.string()));
    // A dialog answered with null, or one past the end of the script, still answers ok rather than
    // an error.
    EXPECT_TRUE(later["1"]["ok"].get<bool>());
    EXPECT_TRUE(later["2"]["ok"].get<bool>());
    // Only the first run was given --dialog-log, so its first line is the pick_video_file dialog.
    std::ifstream in(log);
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    EXPECT_EQ(json::parse(first)["kind"], "open");
    fs::remove(script);
    fs::remove(log);
}

}  // namespace
}  // namespace tessaline
