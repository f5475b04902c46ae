// The dialog commands: what they ask of the dialog service and how they
// answer, directly and through tessaline-invoke's scripted dialogs.
#include <gtest/gtest.h>

#include <fstream>

#include "base/command_error.h"
#include "commands/files/dialog.h"
#include "support/invoke_runner.h"
#include "support/temp_folder.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using testing::TempFolder;

// Records every request passed to show and returns the same fixed answer each time, so one
// instance can serve several pick calls and the test then reads back what each call asked for, in
// call order.
class FakeDialogs : public DialogService {
public:
    // An empty answer stands for a cancelled dialog, as the cancel test uses it.
    explicit FakeDialogs(std::optional<DialogChoice> answer) : answer_(std::move(answer)) {}
    std::optional<DialogChoice> show(const DialogRequest& request) override {
        requests.push_back(request);
        return answer_;
    }
    std::vector<DialogRequest> requests;

private:
    std::optional<DialogChoice> answer_;
};

// Builds a path-kind choice; the tests use a url-kind choice to contrast with it.
DialogChoice path_choice(std::string path) { return {DialogChoice::Kind::path, std::move(path)}; }

// The two open pickers differ only in their one filter's name and extension list, and leave title,
// directory and proposed name unset; requests[0] comes from the video picker and requests[1] from
// the marker picker, matching the order of the calls above.
TEST(DialogCommands, DescribeTheirOneFilterAndNothingElse) {
    FakeDialogs dialogs(path_choice("/x"));
    pick_video_file(dialogs);
    pick_marker_file(dialogs);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    const std::vector<std::string> video = {"mp4", "mov", "avi", "mkv", "wmv", "flv", "webm"};
    const std::vector<std::string> marker = {"tessa", "json", "txt", "csv"};
    // Entry i holds the expected filter for requests[i]; the vectors are pointed to rather than
    // copied.
    const std::pair<const char*, const std::vector<std::string>*> expected[] = {{"视频文件", &video},
                                                                                {"打点文件", &marker}};
    for (std::size_t i = 0; i < 2; ++i) {
        const DialogRequest& request = dialogs.requests[i];
        EXPECT_EQ(request.kind, DialogRequest::Kind::open_file);
        ASSERT_EQ(request.filters.size(), 1u);
        EXPECT_EQ(request.filters[0].name, expected[i].first);
        EXPECT_EQ(request.filters[0].extensions, *expected[i].second);
        EXPECT_FALSE(request.title);
        EXPECT_FALSE(request.directory);
        EXPECT_FALSE(request.file_name);
    }
}

// The fake answers both calls alike, so each return value is just the fake's path; what differs,
// and is checked, is the request each call built.
TEST(DialogCommands, SaveDialogProposesTheNameAndOpensInTheFolderWhenGiven) {
    FakeDialogs dialogs(path_choice("/out/合集.mp4"));
    EXPECT_EQ(pick_save_path(dialogs, "/videos/比赛", "multi_angle_1.mp4"), "/out/合集.mp4");
    EXPECT_EQ(pick_save_path(dialogs, "", ""), "/out/合集.mp4");
    ASSERT_EQ(dialogs.requests.size(), 2u);
    const DialogRequest& first = dialogs.requests[0];
    EXPECT_EQ(first.kind, DialogRequest::Kind::save_file);
    ASSERT_EQ(first.filters.size(), 1u);
    EXPECT_EQ(first.filters[0].name, "MP4 视频");
    EXPECT_EQ(first.filters[0].extensions, std::vector<std::string>{"mp4"});
    EXPECT_EQ(first.directory, "/videos/比赛");
    EXPECT_EQ(first.file_name, "multi_angle_1.mp4");
    EXPECT_FALSE(first.title);
    // An empty folder means the dialog's own; an empty name is still proposed.
    EXPECT_FALSE(dialogs.requests[1].directory);
    EXPECT_EQ(dialogs.requests[1].file_name, "");
}

// A cancelled dialog makes every picker return nothing rather than throw, while a url-kind choice
// makes every picker throw a CommandError with one fixed message.
TEST(DialogCommands, CancelIsNothingAndARemoteLocationIsAnError) {
    FakeDialogs cancelled(std::nullopt);
    EXPECT_EQ(pick_video_file(cancelled), std::nullopt);
    EXPECT_EQ(pick_marker_file(cancelled), std::nullopt);
    EXPECT_EQ(pick_save_path(cancelled, "/tmp", "a.mp4"), std::nullopt);

    FakeDialogs remote(DialogChoice{DialogChoice::Kind::url, "sftp://host/game.mp4"});
    // Unary plus turns each captureless lambda into a plain function pointer, so the braced list
    // has one element type to loop over.
    for (auto pick : {+[](DialogService& d) { pick_video_file(d); }, +[](DialogService& d) { pick_marker_file(d); },
                      +[](DialogService& d) { pick_save_path(d, "", "x.mp4"); }}) {
        try {
            pick(remote);
            // Reached only when a picker returned normally instead of throwing.
            ADD_FAILURE() << "a URL was answered as a path";
        } catch (const CommandError& error) {
            EXPECT_STREQ(error.what(), "路径转换失败: URL is not a valid path");
        }
    }
}

// The extension is added only when the last path component has none: "/out/final." becomes
// "/out/final.mp4" with no doubled dot, a leading dot as in ".hidden" is no extension, a dot in a
// folder name as in "/out.d" is ignored, and any existing extension is kept whatever its case or
// kind.
TEST(DialogCommands, DefaultExtensionIsAddedToNamesWithoutOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"/out/final", "/out/final.mp4"},     {"/out/final.", "/out/final.mp4"},
        {"/out/.hidden", "/out/.hidden.mp4"}, {"/out.d/final", "/out.d/final.mp4"},
        {"/out/final.mp4", "/out/final.mp4"}, {"/out/final.MP4", "/out/final.MP4"},
        {"/out/final.mov", "/out/final.mov"}, {"/out/多机位 合集", "/out/多机位 合集.mp4"},
    };
    // The typed name is streamed on failure so the failing case can be told apart.
    for (const auto& [typed, expected] : cases) EXPECT_EQ(with_default_extension(typed, "mp4"), expected) << typed;
}

// One runner session per dialog: scripted answers go to dialogs in the order
// they open, and calls in one session run side by side.
struct ScriptedRun {
    // The runner's reply to the call, looked up by the call's id.
    json answer;
    json log;  // the one request the runner logged
};

// Writes the script into a temporary folder, runs tessaline-invoke on the one call with the dialog
// script and log flags, and returns the reply plus the first logged request; a null log means no
// dialog was opened, and a second log line fails the test.
ScriptedRun run_scripted(const json& call, const json& script) {
    TempFolder dir;
    const std::string script_path = dir.write("dialogs.json", script.dump());
    const std::string log_path = dir / "dialogs.log";
    auto run = testing::run_invoke({call}, {"--dialogs", script_path, "--dialog-log", log_path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Replies are keyed by the id's JSON dump, so id 1 is found under "1".
    ScriptedRun result{run.answers[call["id"].dump()], json()};
    std::ifstream in(log_path);
    std::string line;
    // With no logged line the log stays a null json, which the bad-arguments test relies on.
    if (std::getline(in, line)) result.log = json::parse(line);
    EXPECT_FALSE(std::getline(in, line)) << "one dialog per call";
    return result;
}

// A string in the script answers with that path, null cancels, and an object with a url key
// answers with a remote location; the log spells the kinds "open" and "save" and the name field
// "fileName".
TEST(DialogCommandsThroughTheRunner, AnswerFromTheScript) {
    auto video = run_scripted({{"id", 1}, {"cmd", "pick_video_file"}}, json::array({"/videos/比赛 A.MOV"}));
    EXPECT_EQ(video.answer, json({{"id", 1}, {"ok", true}, {"value", "/videos/比赛 A.MOV"}}));
    EXPECT_EQ(video.log, json::parse(R"({"kind":"open","filters":[{"name":"视频文件","extensions":
        ["mp4","mov","avi","mkv","wmv","flv","webm"]}],"title":null,"directory":null,"fileName":null})"));

    // A cancelled pick is still ok, with a null value, not an error.
    auto marker = run_scripted({{"id", 2}, {"cmd", "pick_marker_file"}}, json::array({nullptr}));
    EXPECT_EQ(marker.answer, json({{"id", 2}, {"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(marker.log["filters"][0]["extensions"], json::array({"tessa", "json", "txt", "csv"}));

    // As in the direct test, an empty defaultDir becomes a null directory in the request, while
    // the name is proposed.
    auto save = run_scripted(
        {{"id", 3}, {"cmd", "pick_save_path"}, {"args", {{"defaultDir", ""}, {"defaultFileName", "multi_angle.mp4"}}}},
        json::array({json{{"url", "smb://nas/out.mp4"}}}));
    EXPECT_EQ(save.answer, json({{"id", 3}, {"ok", false}, {"error", "路径转换失败: URL is not a valid path"}}));
    EXPECT_EQ(save.log, json::parse(R"({"kind":"save","filters":[{"name":"MP4 视频","extensions":["mp4"]}],
        "title":null,"directory":null,"fileName":"multi_angle.mp4"})"));
}

// The argument check fails before any dialog opens, so the scripted answer is never used and
// nothing is logged.
TEST(DialogCommandsThroughTheRunner, BadArgumentsOpenNoDialog) {
    auto save = run_scripted({{"id", 4}, {"cmd", "pick_save_path"}, {"args", {{"defaultDir", "/tmp"}}}},
                             json::array({"/never.mp4"}));
    EXPECT_EQ(
        save.answer["error"],
        "invalid args `defaultFileName` for command `pick_save_path`: command pick_save_path missing required key "
        "defaultFileName");
    EXPECT_TRUE(save.log.is_null());
}

}  // namespace
}  // namespace tessaline
