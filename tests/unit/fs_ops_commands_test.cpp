// The file and folder commands on real temporary folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "base/command_error.h"
#include "base/path_text.h"
#include "commands/files/fs_ops.h"
#include "commands/markers/tessa.h"
#include "support/invoke_runner.h"
#include "support/temp_folder.h"

namespace tessaline {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The error text of a failing call, or "" when it succeeded.
template <class Body>
std::string error_of(Body&& body) {
    // Only CommandError is caught; any other exception escapes and fails the test.
    try {
        body();
    } catch (const CommandError& error) {
        return error.what();
    }
    return "";
}

bool present(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow the last link, so a dangling link counts as present, which
    // the delete tests rely on. The error_code overload makes a missing path read as absent
    // instead of throwing.
    return fs::exists(fs::symlink_status(path, ec));
}

// Runs the test inside a temporary working folder.
class InTempWorkingFolder : public ::testing::Test {
protected:
    // dir_ already exists when SetUp runs. TearDown restores the old working folder before dir_ is
    // destroyed, so the temporary folder is never current while it is removed.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(previous_); }
    TempFolder dir_;
    fs::path previous_;
};

TEST(PathParts, ParentAndStemByComponents) {
    struct Case {
        const char* path;
        std::optional<std::string> parent;
        std::optional<std::string> stem;
    };
    // Parent and stem are taken by components. Trailing slashes, repeated slashes and "."
    // components are dropped, so "a/b.mp4/." gives "a" and "b". Only the last extension goes:
    // "a.b.mp4" keeps "a.b", a leading dot is no extension, "..a" splits at its last dot into "."
    // and "a", and "name." keeps "name". ".." and "a/.." have no stem. "", "/" and "//" have no
    // parent either.
    const Case cases[] = {
        {"/videos/game.mp4", "/videos", "game"},
        {"/videos/game.mp4/", "/videos", "game"},
        {"a/b.mp4/", "a", "b"},
        {"a//b.mp4", "a", "b"},
        {"a/./b.mp4", "a", "b"},
        {"a/b.mp4/.", "a", "b"},
        {"./b.mp4", ".", "b"},
        {"/game.mp4", "/", "game"},
        {"game.mp4", "", "game"},
        {"a.b.mp4", "", "a.b"},
        {".hidden", "", ".hidden"},
        {"noext", "", "noext"},
        {"x/..a", "x", "."},
        {"x/name.", "x", "name"},
        {"比赛/第一节.MP4", "比赛", "第一节"},
        {"C:\\videos\\game.mp4", "", "C:\\videos\\game"},  // "\" is a name character here
        {"..", "", std::nullopt},
        {"a/..", "a", std::nullopt},
        {".", "", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"/", std::nullopt, std::nullopt},
        {"//", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_parent(c.path), c.parent) << c.path;
        EXPECT_EQ(path_stem(c.path), c.stem) << c.path;
    }
    // An empty parent gives the name alone, and a root or trailing slash adds no second slash.
    EXPECT_EQ(path_join("", "x_clips"), "x_clips");
    EXPECT_EQ(path_join("/", "x_clips"), "/x_clips");
    EXPECT_EQ(path_join("a", "x_clips"), "a/x_clips");
    EXPECT_EQ(path_join("a/", "x_clips"), "a/x_clips");
}

using CreateOutputDir = InTempWorkingFolder;

TEST_F(CreateOutputDir, CreatesTheClipsFolderBesideTheVideo) {
    const std::string video = dir_ / "比赛 1/game.mp4";  // the video itself need not exist
    const std::string expected = dir_ / "比赛 1/game_clips";
    // The folder is parent plus stem plus "_clips". The parent "比赛 1" does not exist yet, so
    // missing parents are created too.
    EXPECT_EQ(create_output_dir(video), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(create_output_dir(video), expected) << "an existing folder is no error";
    EXPECT_EQ(create_output_dir(video + "/"), expected);

    // Relative names land in the working folder and are answered as given.
    EXPECT_EQ(create_output_dir("game.mp4"), "game_clips");
    EXPECT_TRUE(fs::is_directory(dir_ / "game_clips"));
    EXPECT_EQ(create_output_dir("./.hidden"), "./.hidden_clips");
    EXPECT_TRUE(fs::is_directory(dir_ / ".hidden_clips"));
}

TEST_F(CreateOutputDir, FailureTexts) {
    // "" and "/" have neither a parent nor a stem, yet they give the parent text, so the parent is
    // checked first. ".." and "a/.." have a parent but no stem.
    EXPECT_EQ(error_of([] { create_output_dir(""); }), "无法获取视频所在目录");
    EXPECT_EQ(error_of([] { create_output_dir("/"); }), "无法获取视频所在目录");
    EXPECT_EQ(error_of([] { create_output_dir(".."); }), "无法获取视频文件名");
    EXPECT_EQ(error_of([&] { create_output_dir(dir_ / "a/.."); }), "无法获取视频文件名");
    dir_.write("file", "x");
    // OS failures are answered as a prefix, the system message and "(os error N)": a file standing
    // in for a parent gives 20, and a file already at game_clips gives 17.
    EXPECT_EQ(error_of([&] { create_output_dir(dir_ / "file/game.mp4"); }),
              "创建输出目录失败: Not a directory (os error 20)");
    dir_.write("game_clips", "a file where the folder should be");
    EXPECT_EQ(error_of([&] { create_output_dir(dir_ / "game.mp4"); }), "创建输出目录失败: File exists (os error 17)");
}

TEST(ReadFileText, ContentIsAnsweredUnchangedOrRefused) {
    TempFolder dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected_error;  // "" when the content comes back
    };
    // A BOM, a CRLF and a NUL byte all come back unchanged. GBK bytes and a 3-byte UTF-8 sequence
    // cut after two bytes are both refused as invalid UTF-8.
    const Case cases[] = {
        {"bom.txt",
         "\xEF\xBB\xBF"
         "12.5 射门\r\n",
         ""},
        {"empty.txt", "", ""},
        {"nul.txt", std::string("a\0b", 3), ""},
        {"gbk.txt", "1.5 \xB4\xF2\xB5\xE3", "读取文件失败: stream did not contain valid UTF-8"},
        {"cut.txt", "进\xE7\x90", "读取文件失败: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        // The inner EXPECT only runs when the read succeeds; for a refused case, error_of answers
        // the text instead.
        const std::string error = error_of([&] { EXPECT_EQ(read_file_text(path), c.bytes) << c.name; });
        EXPECT_EQ(error, c.expected_error) << c.name;
    }
    const std::string missing = dir / "没有.txt";
    EXPECT_EQ(error_of([&] { read_file_text(missing); }), "文件不存在: " + missing);
    const std::string dangling = dir / "dangling";
    ASSERT_EQ(::symlink("nowhere", dangling.c_str()), 0);
    // A dangling link is reported with the same not-found text as a missing file.
    EXPECT_EQ(error_of([&] { read_file_text(dangling); }), "文件不存在: " + dangling);
    EXPECT_EQ(error_of([&] { read_file_text(dir.path().string()); }), "读取文件失败: Is a directory (os error 21)");
    // A NUL inside must not cut the path short and read "a".
    const std::string with_nul = dir.write("a", "x") + std::string(1, '\0') + "b";
    // The error text shows the NUL written out as a backslash and "0" followed by "b", so the
    // whole name was examined rather than the part before the NUL.
    EXPECT_EQ(error_of([&] { read_file_text(with_nul); }), "文件不存在: " + (dir / "a") + "\\0b");
}

// Both commands that read a whole file take regular files only: a FIFO
// without a writer would block the open, a device would never end.
TEST(ReadFileText, OnlyRegularFilesAreReadAndNothingBlocks) {
    TempFolder dir;
    const std::string fifo = dir / "markers.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both commands must refuse all three paths below in the same way.
    const std::function<std::string(const std::string&)> commands[] = {read_file_text, decrypt_tessa_file};
    for (const auto& command : commands) {
        for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
            // Each call runs on its own thread with a 5-second limit, so a blocking open fails the
            // test instead of hanging it.
            auto answer = std::async(std::launch::async, [&] { return error_of([&] { command(path); }); });
            if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                // Lets a blocked open go on (to the end of the FIFO) so that
                // the test can end.
                ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
                ADD_FAILURE() << path << " was not answered at once";
            }
            // /dev/null is refused too, even though reading it would end at once: the rule is
            // regular files only.
            EXPECT_EQ(answer.get(), "读取文件失败: not a regular file") << path;
        }
    }
}

TEST(DeleteFile, RemovesFilesOnlyAndToleratesMissingPaths) {
    TempFolder dir;
    const std::string file = dir.write("clip_001.mp4", "x");
    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(error_of([&] { delete_file(file); }), "");
    EXPECT_FALSE(present(file)) << "a read-only file is removed like any other";
    // A second delete of the now missing file is also no error.
    EXPECT_EQ(error_of([&] { delete_file(file); }), "") << "a missing path is success";

    const std::string folder = dir / "folder";
    fs::create_directory(folder);
    // A folder is refused with EISDIR (21) and stays in place.
    EXPECT_EQ(error_of([&] { delete_file(folder); }), "删除文件失败: Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(folder));

    // Links: a dangling one counts as missing and stays; a live one goes,
    // its target stays.
    const std::string dangling = dir / "dangling";
    ASSERT_EQ(::symlink("nowhere", dangling.c_str()), 0);
    EXPECT_EQ(error_of([&] { delete_file(dangling); }), "");
    // present uses symlink_status, so this shows the dangling link itself was left in place.
    EXPECT_TRUE(present(dangling));
    const std::string target = dir.write("target.mp4", "keep");
    const std::string link = dir / "link.mp4";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // The live link is removed and its target is kept.
    EXPECT_EQ(error_of([&] { delete_file(link); }), "");
    EXPECT_FALSE(present(link));
    EXPECT_TRUE(present(target));
}

TEST(CreateDir, CreatesParentsAndAnswersThePathAsGiven) {
    TempFolder dir;
    const std::string nested = dir / "out/A 机位/";
    // Missing parents are created, and the answer is the argument exactly as given, trailing slash
    // included.
    EXPECT_EQ(create_dir(nested), nested);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(create_dir(nested), nested) << "an existing folder is no error";

    const std::string file = dir.write("file", "x");
    EXPECT_EQ(error_of([&] { create_dir(file); }), "创建目录失败: File exists (os error 17)");
    EXPECT_EQ(error_of([&] { create_dir(file + "/sub"); }), "创建目录失败: Not a directory (os error 20)");
    // A path holding a NUL is refused before anything is created, so no folder "a" appears.
    EXPECT_EQ(error_of([&] { create_dir(dir / "a" + std::string(1, '\0') + "b"); }),
              "创建目录失败: file name contained an unexpected NUL byte");
    EXPECT_FALSE(present(dir / "a"));
}

TEST(DeletePath, ByKindAndRecursion) {
    TempFolder dir;
    // Each tree holds a read-only file and a nested hidden folder, so a recursive delete must get
    // past both.
    auto make_tree = [&](const std::string& name) {
        const std::string root = dir / name;
        dir.write(name + "/clip_1.mp4", "1");
        dir.write(name + "/.hidden/deep/clip_2.mp4", "2");
        ::chmod((root + "/clip_1.mp4").c_str(), 0444);
        return root;
    };
    // A file goes whatever `recursive` says.
    for (bool recursive : {false, true}) {
        const std::string file = dir.write("file.mp4", "x");
        EXPECT_EQ(error_of([&] { delete_path(file, recursive); }), "");
        EXPECT_FALSE(present(file));
        EXPECT_EQ(error_of([&] { delete_path(file, recursive); }), "") << "missing is success";
    }
    const std::string empty = dir / "empty";
    fs::create_directory(empty);
    // An empty folder is removed without recursion.
    EXPECT_EQ(error_of([&] { delete_path(empty, false); }), "");
    EXPECT_FALSE(present(empty));

    const std::string tree = make_tree("tree");
    // A non-empty folder without recursion fails with ENOTEMPTY (39) and nothing inside is
    // removed.
    EXPECT_EQ(error_of([&] { delete_path(tree, false); }), "删除空目录失败: Directory not empty (os error 39)");
    EXPECT_TRUE(present(tree + "/clip_1.mp4")) << "nothing is removed";
    EXPECT_TRUE(present(tree + "/.hidden/deep/clip_2.mp4"));
    EXPECT_EQ(error_of([&] { delete_path(tree, true); }), "");
    EXPECT_FALSE(present(tree));
}

TEST(DeletePath, NeverFollowsLinksOutOfTheTree) {
    TempFolder dir;
    const std::string outside = dir.write("outside/keep.mp4", "keep");
    const std::string tree = dir / "tmp_clips";
    dir.write("tmp_clips/clip.mp4", "x");
    // Links inside the tree point outside it, one to a folder and one to a file. The recursive
    // delete removes the links themselves and leaves both targets.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (tree + "/to_outside").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/to_file").c_str()), 0);
    EXPECT_EQ(error_of([&] { delete_path(tree, true); }), "");
    EXPECT_FALSE(present(tree));
    EXPECT_TRUE(present(outside));

    // A link to a folder: the link goes, the folder and its content stay;
    // without recursion it is not an empty folder.
    const std::string link = dir / "link_to_outside";
    ASSERT_EQ(::symlink((dir / "outside").c_str(), link.c_str()), 0);
    // A link to a folder is not a folder for the non-recursive case, so it fails with ENOTDIR
    // (20); the recursive case removes just the link.
    EXPECT_EQ(error_of([&] { delete_path(link, false); }), "删除空目录失败: Not a directory (os error 20)");
    EXPECT_EQ(error_of([&] { delete_path(link, true); }), "");
    EXPECT_FALSE(present(link));
    EXPECT_TRUE(present(outside));

    // However the link is spelled, only the link goes.
    for (const char* spelling : {"/", "/.", "//./", "/./."}) {
        ASSERT_EQ(::symlink((dir / "outside").c_str(), link.c_str()), 0);
        EXPECT_EQ(error_of([&] { delete_path(link + spelling, true); }), "") << spelling;
        EXPECT_FALSE(present(link)) << spelling;
        EXPECT_TRUE(present(outside)) << spelling;
    }
    // "link/.." names the target's parent, outside the tree: refused whole.
    const std::string nested_link = dir / "tmp_clips_link";
    ASSERT_EQ(::symlink((dir / "outside").c_str(), nested_link.c_str()), 0);
    // Any path ending in "..", including the test folder's own parent, is refused with one fixed
    // text, and nothing is removed.
    for (const std::string& up : {nested_link + "/..", nested_link + "/../", dir / ".."}) {
        EXPECT_EQ(error_of([&] { delete_path(up, true); }), "递归删除目录失败: a path ending in \"..\" is not removed")
            << up;
    }
    EXPECT_TRUE(present(outside));
    EXPECT_TRUE(present(nested_link));

    // A dangling link counts as missing and stays.
    const std::string dangling = dir / "dangling";
    ASSERT_EQ(::symlink("nowhere", dangling.c_str()), 0);
    EXPECT_EQ(error_of([&] { delete_path(dangling, true); }), "");
    EXPECT_TRUE(present(dangling));
}

TEST(FileCommandsThroughTheRunner, ArgumentsAreReadBeforeAnythingIsTouched) {
    TempFolder dir;
    const std::string file = dir.write("keep.mp4", "x");
    // The four calls run in one invocation. Call 1 lacks recursive and call 2 lacks path; each is
    // refused before touching anything, so the file survives. Answers are keyed by the id's text.
    auto run = testing::run_invoke({
        {{"id", 1}, {"cmd", "delete_path"}, {"args", {{"path", file}}}},
        {{"id", 2}, {"cmd", "delete_path"}, {"args", {{"recursive", true}}}},
        {{"id", 3}, {"cmd", "create_dir"}, {"args", {{"dirPath", dir / "new"}}}},
        {{"id", 4}, {"cmd", "read_file_text"}, {"args", {{"filePath", dir / "none.txt"}}}},
    });
    ASSERT_EQ(run.answers.size(), 4u) << run.err;
    EXPECT_EQ(run.answers["1"]["error"],
              "invalid args `recursive` for command `delete_path`: command delete_path missing required key recursive");
    EXPECT_EQ(run.answers["2"]["error"],
              "invalid args `path` for command `delete_path`: command delete_path missing required key path");
    EXPECT_TRUE(present(file));
    // create_dir answers the path it was given, and a missing file gives the not-found text
    // followed by its path.
    EXPECT_EQ(run.answers["3"]["value"], dir / "new");
    EXPECT_EQ(run.answers["4"]["error"], "文件不存在: " + (dir / "none.txt"));
}

}  // namespace
}  // namespace tessaline
