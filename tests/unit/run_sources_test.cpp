// No file a run writes may be one of its source videos: the native check by
// file identity, and the commands that take the run's sources.
#include "commands/video/run_sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/command_error.h"
#include "support/invoke_runner.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using namespace testing;

// Returns the refusal's message, or an empty string when refuse_run_source_output returns without
// throwing a CommandError, so each case compares as a string.
std::string refusal_of(const std::string& output, const std::vector<std::string>& sources) {
    try {
        refuse_run_source_output(output, sources);
        return "";
    } catch (const CommandError& error) {
        return error.what();
    }
}

TEST(RunSources, AnOutputIsRefusedWhenItIsASourceUnderAnySpelling) {
    ScratchDir dir;
    // The source name holds non-ASCII characters and a space, which every spelling below keeps.
    const std::string source = dir.file("主机位 A.mp4");
    const std::string other = dir.file("side.mp4");
    write_file(source, "source bytes");
    write_file(other, "other bytes");
    // Same bytes as the source but a file of its own, so equal content alone must not be refused.
    write_file(dir.file("copy.mp4"), "source bytes");
    std::filesystem::create_directory(dir.file("sub"));
    // A symlink to the source, then a symlink to that symlink: both resolve to the source's file.
    ASSERT_EQ(::symlink(source.c_str(), dir.file("link.mp4").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("link.mp4").c_str(), dir.file("link-to-link.mp4").c_str()), 0);
    // A hard link shares the source's file under another name, so it must be refused with no link
    // to follow.
    ASSERT_EQ(::link(source.c_str(), dir.file("hard.mp4").c_str()), 0);
    // Points at a file that is never made.
    ASSERT_EQ(::symlink(dir.file("gone.mp4").c_str(), dir.file("dangling.mp4").c_str()), 0);
    // Two sources; an output that is either one is refused.
    const std::vector<std::string> sources = {other, source};

    // The message is this fixed prefix followed by the output exactly as given, not its resolved
    // path.
    const std::string refused = "输出文件与源视频是同一个文件: ";
    const std::pair<std::string, bool> cases[] = {
        {source, true},
        {dir.path() + "/./主机位 A.mp4", true},
        {dir.path() + "/sub/../主机位 A.mp4", true},
        {dir.path() + "//主机位 A.mp4", true},
        {dir.file("link.mp4"), true},
        {dir.file("link-to-link.mp4"), true},
        {dir.file("hard.mp4"), true},
        {other, true},
        // The same bytes in a file of its own, a file not made yet, a link to nothing.
        {dir.file("copy.mp4"), false},
        {dir.file("new.mp4"), false},
        {dir.file("dangling.mp4"), false},
        {dir.file("主机位 A.mp4.part"), false},
    };
    for (const auto& [output, is_source] : cases) {
        EXPECT_EQ(refusal_of(output, sources), is_source ? refused + output : "") << output;
    }
    // No sources named, or sources that are gone: nothing to refuse.
    EXPECT_EQ(refusal_of(source, {}), "");
    // A missing file and an empty string in the list are passed over without an error, and nothing
    // matches.
    EXPECT_EQ(refusal_of(source, {dir.file("gone.mp4"), ""}), "");
    // The check only reads: the source keeps its bytes.
    EXPECT_EQ(read_file(source), "source bytes");
}

// The commands that write or choose an output, given the run's sources,
// refuse a source before FFmpeg or anything else runs; without them they
// answer as before.
class RunSourcesThroughTheRunner : public ::testing::Test {
protected:
    void SetUp() override {
        // Three one-second videos, source_b without audio; hard_b shares source_b's file and
        // link_a points at source_a, so outputs naming them reach a source under another path.
        make_video(source_a, {.seconds = 1, .audio = true});
        make_video(source_b, {.seconds = 1, .audio = false});
        make_video(clip, {.seconds = 1, .audio = true});
        ASSERT_EQ(::link(source_b.c_str(), hard_b.c_str()), 0);
        ASSERT_EQ(::symlink(source_a.c_str(), link_a.c_str()), 0);
        // The sources' bytes, kept to show afterwards that no command wrote them.
        before_a = read_file(source_a);
        before_b = read_file(source_b);
    }

    // sourcePaths as the commands take it: a JSON array of both sources.
    json sources() const { return json::array({source_a, source_b}); }
    // Clip arguments cutting half a second from the start of source_a into output, with the run's
    // sources attached.
    json clip_args(const std::string& output) const {
        return {{"videoPath", source_a},
                {"outputPath", output},
                {"startTime", "00:00:00.000"},
                {"duration", "00:00:00.500"},
                {"sourcePaths", sources()}};
    }

    // Declared before the paths, so dir exists when their initialisers call dir.file.
    ScratchDir dir;
    std::string source_a = dir.file("left.mp4");
    std::string source_b = dir.file("right.mp4");
    std::string clip = dir.file("clip.mp4");
    std::string hard_b = dir.file("hard-right.mp4");
    std::string link_a = dir.file("link-left.mp4");
    std::string before_a, before_b;
};

TEST_F(RunSourcesThroughTheRunner, ClipsAndMergesRefuseAnyOfTheRunsSources) {
    json v2 = clip_args(hard_b);
    // The v2 command adds a 160x120, 30 fps target and a playback speed of 1, so its refusal is
    // checked with those arguments present.
    v2["target"] = {{"width", 160}, {"height", 120}, {"fpsNum", 30}, {"fpsDen", 1}, {"ensureAudio", true}};
    v2["playbackSpeed"] = 1;
    // Six requests in one run: three name a source through a hard link or symlink, one writes a
    // new file, one passes null sourcePaths and one a string where an array belongs.
    const auto run = run_invoke({
        {{"id", 1}, {"cmd", "ffmpeg_clip"}, {"args", clip_args(hard_b)}},
        {{"id", 2}, {"cmd", "ffmpeg_clip_v2"}, {"args", v2}},
        {{"id", 3},
         {"cmd", "ffmpeg_merge"},
         {"args", {{"clipPaths", {clip}}, {"outputPath", link_a}, {"sourcePaths", sources()}}}},
        {{"id", 4}, {"cmd", "ffmpeg_clip"}, {"args", clip_args(dir.file("made.mp4"))}},
        {{"id", 5},
         {"cmd", "ffmpeg_merge"},
         {"args", {{"clipPaths", {clip}}, {"outputPath", dir.file("joined.mp4")}, {"sourcePaths", nullptr}}}},
        {{"id", 6},
         {"cmd", "ffmpeg_merge"},
         {"args", {{"clipPaths", {clip}}, {"outputPath", dir.file("x.mp4")}, {"sourcePaths", source_a}}}},
    });
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Looks the answer up by its id's JSON text and returns its error, or "(ok)" when it has none.
    auto error = [&](int id) { return run.answers.at(json(id).dump()).value("error", std::string("(ok)")); };
    EXPECT_EQ(error(1), "输出文件与源视频是同一个文件: " + hard_b);
    EXPECT_EQ(error(2), "输出文件与源视频是同一个文件: " + hard_b);
    EXPECT_EQ(error(3), "输出文件与源视频是同一个文件: " + link_a);
    EXPECT_EQ(error(4), "(ok)");
    // A null sourcePaths is taken as absent, and the merge succeeds.
    EXPECT_EQ(error(5), "(ok)");
    // A lone string fails argument parsing, so that merge never starts.
    EXPECT_EQ(error(6), "invalid args `sourcePaths` for command `ffmpeg_merge`: invalid type: string \"" + source_a +
                            "\", expected a sequence");
    // Compared whole but not printed: they are videos.
    EXPECT_TRUE(read_file(source_a) == before_a) << "the left source was written";
    EXPECT_TRUE(read_file(source_b) == before_b) << "the right source was written";
    // The rejected merge wrote no output, and no merge left its concat list behind.
    EXPECT_FALSE(file_exists(dir.file("x.mp4")));
    EXPECT_FALSE(file_exists(dir.file("_concat_list.txt")));
}

TEST_F(RunSourcesThroughTheRunner, TheSaveDialogAnswersAnErrorForAChosenSource) {
    struct Case {
        std::string chosen;
        bool with_sources;
        bool refused;
    };
    const Case cases[] = {
        {source_a, true, true},
        {dir.path() + "/./left.mp4", true, true},
        {link_a, true, true},
        {hard_b, true, true},
        {dir.file("new.mp4"), true, false},
        // A call without the run's sources answers the choice as before.
        {source_a, false, false},
    };
    // The --dialogs file scripts the save dialog; each case writes a one-item array so the dialog
    // returns c.chosen.
    const std::string script = dir.file("dialogs.json");
    for (const Case& c : cases) {
        write_file(script, json::array({c.chosen}).dump());
        json args = {{"defaultDir", dir.path()}, {"defaultFileName", "multi.mp4"}};
        // Without sourcePaths the choice comes back unchecked, even when it is a source.
        if (c.with_sources) args["sourcePaths"] = sources();
        const auto run = run_invoke({{{"id", 1}, {"cmd", "pick_save_path"}, {"args", args}}}, {"--dialogs", script});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const json& answer = run.answers.at("1");
        if (c.refused) {
            EXPECT_EQ(answer.value("error", std::string()), "输出文件与源视频是同一个文件: " + c.chosen) << answer;
        } else {
            // An accepted choice is returned as the answer's value, unchanged.
            EXPECT_EQ(answer.value("value", json()), c.chosen) << answer;
        }
    }
    // Compared whole but not printed: they are videos.
    EXPECT_TRUE(read_file(source_a) == before_a) << "the left source was written";
    EXPECT_TRUE(read_file(source_b) == before_b) << "the right source was written";
}

}  // namespace
}  // namespace tessaline
