// Locating FFmpeg and ffprobe, and the FFmpeg version check.
#include "commands/video/ffmpeg_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "base/command_error.h"
#include "commands/video/video_commands.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using testing::ScratchDir;
using testing::write_fake_tool;
using testing::write_file;

// Turns check_ffmpeg_with's outcome into one string: "ok:" plus the version line, or "error:" plus
// the CommandError text. Each case can then be checked with a single EXPECT_EQ, and any other
// exception type still escapes and fails the test.
std::string check_text(const std::string& ffmpeg) {
    try {
        return "ok:" + check_ffmpeg_with(ffmpeg);
    } catch (const CommandError& error) {
        return std::string("error:") + error.what();
    }
}

TEST(LocateTool, TakesTheFirstFolderHoldingARegularFileOfThatName) {
    ScratchDir scratch;
    const std::string missing = scratch.file("missing");
    const std::string with_folder = scratch.file("folder");
    const std::string with_dangling_link = scratch.file("dangling");
    const std::string with_link = scratch.file("link");
    const std::string with_file = scratch.file("file");
    const std::string later = scratch.file("later");
    // "missing" is deliberately left out of this loop, so the search must step past a folder that
    // does not exist.
    for (const auto& dir : {with_folder, with_dangling_link, with_link, with_file, later}) {
        std::filesystem::create_directory(dir);
    }
    // Each early folder is wrong in its own way: a directory named ffmpeg, then a link to nothing.
    // The first hit is therefore with_file's regular file, which is not executable, so execute
    // permission plays no part in the choice.
    std::filesystem::create_directory(with_folder + "/ffmpeg");
    std::filesystem::create_symlink(scratch.file("nowhere"), with_dangling_link + "/ffmpeg");
    write_file(with_file + "/ffmpeg", "not even executable");
    // "later" also holds an ffmpeg, so the expected answer shows that the search stops at the
    // first match and does not take the last one.
    write_file(later + "/ffmpeg", "");
    write_file(with_file + "/ffprobe", "");
    std::filesystem::create_symlink(with_file + "/ffprobe", with_link + "/ffprobe");

    const std::array<std::string_view, 5> dirs{missing, with_folder, with_dangling_link, with_file, later};
    EXPECT_EQ(locate_tool("ffmpeg", dirs), with_file + "/ffmpeg");
    // A link to a regular file counts; the name is tested as given.
    const std::array<std::string_view, 2> link_first{with_link, with_file};
    EXPECT_EQ(locate_tool("ffprobe", link_first), with_link + "/ffprobe");
    // No folder holds "FFMPEG" under that exact case, so the bare name comes back unchanged. The
    // same holds for an empty folder list and for folders without the tool.
    EXPECT_EQ(locate_tool("FFMPEG", dirs), "FFMPEG");
    EXPECT_EQ(locate_tool("ffmpeg", std::span<const std::string_view>{}), "ffmpeg");
    const std::array<std::string_view, 2> nothing_there{missing, with_folder};
    EXPECT_EQ(locate_tool("ffmpeg", nothing_there), "ffmpeg");
}

TEST(LocateTool, SearchesTheFixedFoldersInOrder) {
    // The order is part of the contract, because locate_tool answers the first folder that holds
    // the tool.
    const std::array<std::string_view, 4> expected{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/opt/local/bin"};
    EXPECT_EQ(kToolSearchDirs, expected);
    // The no-argument overload searches kToolSearchDirs, and the two path helpers must agree with
    // it whether or not the tools are installed here.
    EXPECT_EQ(ffmpeg_path(), locate_tool("ffmpeg"));
    EXPECT_EQ(ffprobe_path(), locate_tool("ffprobe"));
    // Whether found in a folder or answered bare, the path ends in the name; 7 is the length of
    // "ffprobe".
    EXPECT_EQ(ffprobe_path().substr(ffprobe_path().size() - 7), "ffprobe");
}

TEST(CheckFfmpeg, AnswersTheFirstLineOfTheVersionOutput) {
    ScratchDir scratch;
    // The formats reach the script's printf with their escapes intact, so "\\r\\n" prints CR LF.
    // Worked cases: a final CR LF is dropped, but a lone CR with no LF stays. "a\rb\r\r\nc" ends
    // its first line at the LF and loses only the CR right before it, leaving "a\rb\r". No output
    // at all gives "unknown version", while a lone LF gives an empty line. Byte 0377 is invalid
    // UTF-8 and becomes U+FFFD. A nonzero exit fails whatever was printed.
    struct Case {
        const char* name;
        const char* stdout_printf;  // printf format for standard output
        int exit_code;
        const char* expected;
    } cases[] = {
        {"crlf", "ffmpeg version 9.9\\r\\nbuilt with gcc\\r\\n", 0, "ok:ffmpeg version 9.9"},
        {"lf", "ffmpeg version 5.1.9\\nconfiguration: x\\n", 0, "ok:ffmpeg version 5.1.9"},
        {"no-line-feed", "only line\\r", 0, "ok:only line\r"},
        {"inner-cr", "a\\rb\\r\\r\\nc", 0, "ok:a\rb\r"},
        {"empty", "", 0, "ok:unknown version"},
        {"lone-line-feed", "\\n", 0, "ok:"},
        {"bad-utf8", "v\\377\\n", 0, "ok:v\xEF\xBF\xBD"},
        {"failed", "ffmpeg version 9.9\\n", 1, "error:FFmpeg 执行失败"},
        {"failed-silent", "", 255, "error:FFmpeg 执行失败"},
    };
    for (const auto& c : cases) {
        // The tool must be asked for exactly "-version"; standard error is ignored.
        const std::string body = std::string("[ \"$#\" = 1 ] && [ \"$1\" = -version ] || exit 99\n") +
                                 "echo 'noise on stderr' >&2\nprintf '" + c.stdout_printf + "'\nexit " +
                                 std::to_string(c.exit_code);
        // Each case gets its own script name, so no case runs a tool written for another.
        const std::string tool = write_fake_tool(scratch.path(), std::string("ffmpeg-") + c.name, body);
        EXPECT_EQ(check_text(tool), c.expected) << c.name;
    }
}

TEST(CheckFfmpeg, AToolThatCannotStartGivesTheNotInstalledText) {
    ScratchDir scratch;
    const std::string not_executable = scratch.file("ffmpeg");
    // The script has a valid shebang, so only the missing execute permission stops it from
    // starting. All three calls give the same text, which lists kToolSearchDirs in order.
    write_file(not_executable, "#!/bin/sh\necho hi\n");
    const std::string expected =
        "error:FFmpeg 未安装或未找到。\n\n已搜索路径: /opt/homebrew/bin, /usr/local/bin, /usr/bin, /opt/local/bin"
        "\n\nmacOS: brew install ffmpeg\nWindows: 从 ffmpeg.org 下载并添加到 PATH";
    EXPECT_EQ(check_text(scratch.file("absent")), expected);
    EXPECT_EQ(check_text(not_executable), expected);
    EXPECT_EQ(check_text("tessaline-no-such-tool-on-path"), expected);
}

TEST(CheckFfmpeg, ReportsTheInstalledVersion) {
    // This needs a real FFmpeg on the machine. Only the first line is answered, so no line feed
    // may remain.
    const std::string version = check_ffmpeg();
    EXPECT_EQ(version.rfind("ffmpeg version ", 0), 0u) << version;
    EXPECT_EQ(version.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace tessaline
