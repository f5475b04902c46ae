// The concat list and the merge steps around FFmpeg, with a stand-in FFmpeg
// that keeps a copy of the list it was given.
#include "commands/video/ffmpeg_merge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "base/command_error.h"
#include "support/command_outcome.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using testing::file_exists;
using testing::outcome;
using testing::read_file;
using testing::ScratchDir;
using testing::write_fake_ffprobe;
using testing::write_fake_tool;
using testing::write_file;

using Lines = std::vector<std::string>;

std::string current_folder() {
    char* cwd = ::getcwd(nullptr, 0);
    std::string text = cwd;
    std::free(cwd);
    return text;
}

TEST(ConcatList, QuotesEachPathAsAnAbsoluteFile) {
    const std::string here = current_folder();
    EXPECT_EQ(concat_list_lines({"/out/a.mp4", "/out/it's.mp4", "/out/''.mp4", "rel/b c.mp4", "-x.mp4", "pipe:1.mp4",
                                 "/out/back\\slash.mp4"}),
              (Lines{"file 'file:/out/a.mp4'", "file 'file:/out/it'\\''s.mp4'", "file 'file:/out/'\\'''\\''.mp4'",
                     "file 'file:" + here + "/rel/b c.mp4'", "file 'file:" + here + "/-x.mp4'",
                     "file 'file:" + here + "/pipe:1.mp4'", "file 'file:/out/back\\slash.mp4'"}));
}

TEST(ConcatList, RefusesPathsThatCannotBeListed) {
    struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"/out/a\nfile '/etc/passwd'.mp4", "片段路径含换行符，无法写入 concat list: /out/a\nfile '/etc/passwd'.mp4"},
        {"/out/a\r.mp4", "片段路径含换行符，无法写入 concat list: /out/a\r.mp4"},
        {std::string("/out/a.mp4\0.txt", 15), "片段路径无效（含 NUL 字符）: /out/a.mp4\\0.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { return concat_list_lines({"/out/ok.mp4", c.path}).front(); }), "error:" + c.error);
    }
}

TEST(ConcatList, LiesInTheOutputsFolder) {
    EXPECT_EQ(concat_list_path("/out/highlight.mp4"), "/out/_concat_list.txt");
    EXPECT_EQ(concat_list_path("/highlight.mp4"), "/_concat_list.txt");
    EXPECT_EQ(concat_list_path("rel/dir/h.mp4"), "rel/dir/_concat_list.txt");
    EXPECT_EQ(concat_list_path("h.mp4"), "_concat_list.txt");
    // A trailing separator or "." is no component of its own.
    EXPECT_EQ(concat_list_path("/out/h.mp4/"), "/out/_concat_list.txt");
    EXPECT_EQ(concat_list_path("rel/./h.mp4/."), "rel/_concat_list.txt");
    EXPECT_EQ(concat_list_path("./h.mp4"), "./_concat_list.txt");
    for (const char* rootless : {"", "/", "//"}) {
        EXPECT_EQ(outcome([&] { return concat_list_path(rootless); }), "error:无法获取输出目录") << rootless;
    }
}

// Stand-in FFmpeg: copies the list it reads (the argument after "-i") to
// list.seen, logs its arguments, then runs `action` with $out set.
std::string fake_ffmpeg(const ScratchDir& dir, const std::string& action) {
    return write_fake_tool(
        dir.path(), "ffmpeg",
        "here=\"$(dirname \"$0\")\"; prev=''\n"
        "for a; do printf '%s\\n' \"$a\" >> \"$here/ffmpeg.log\"; [ \"$prev\" = -i ] && cp \"${a#file:}\" "
        "\"$here/list.seen\"; prev=\"$a\"; out=\"$a\"; done\n"
        "out=\"${out#file:}\"\n" +
            action);
}

// Stand-in tools whose ffprobe finds a video frame in every file.
ToolPaths fake_tools(const ScratchDir& dir, const std::string& ffmpeg_action) {
    return {fake_ffmpeg(dir, ffmpeg_action), write_fake_ffprobe(dir.path())};
}

// Clip files for the stand-in tools, which never read them.
Lines stand_in_clips(const ScratchDir& dir, const Lines& names) {
    Lines paths;
    for (const auto& name : names) {
        paths.push_back(dir.file(name));
        write_file(paths.back(), "clip");
    }
    return paths;
}

TEST(MergeRun, WritesTheListRunsFFmpegAndRemovesTheList) {
    ScratchDir dir;
    const ToolPaths tools = fake_tools(dir, "printf 'merged' > \"$out\"");
    std::filesystem::create_directory(dir.file("out"));
    write_file(dir.file("out/_concat_list.txt"), "stale list that must be replaced\n");
    const std::string output = dir.file("out/highlight.mp4");
    const Lines clips = stand_in_clips(dir, {"clip_1.mp4", "it's clip_2.mp4"});

    EXPECT_EQ(outcome([&] { return merge_with(tools, clips, output); }), "ok:" + output);
    // The scratch folder's own name has an apostrophe.
    std::string quoted_dir;
    for (char c : dir.path()) quoted_dir += c == '\'' ? std::string("'\\''") : std::string(1, c);
    EXPECT_EQ(read_file(dir.file("list.seen")),
              "file 'file:" + quoted_dir + "/clip_1.mp4'\nfile 'file:" + quoted_dir + "/it'\\''s clip_2.mp4'");
    // No -xerror: warnings FFmpeg recovers from must not fail a good merge.
    EXPECT_EQ(
        read_file(dir.file("ffmpeg.log")),
        "-y\n-f\nconcat\n-safe\n0\n-i\nfile:" + dir.file("out/_concat_list.txt") + "\n-c\ncopy\nfile:" + output + "\n");
    EXPECT_FALSE(file_exists(dir.file("out/_concat_list.txt")));
}

TEST(MergeRun, SucceedsOnlyWithAVideoOutputAndLeavesNothingBehindOtherwise) {
    struct {
        const char* action;
        const char* expected;  // "" for success
    } cases[] = {
        {"printf 'merged' > \"$out\"", ""},
        {"exit 0", "error:输出文件未生成"},
        {": > \"$out\"", "error:输出文件为空（0 字节）"},
        {"printf 'part' > \"$out\"; echo 'clip_2.mp4: Invalid data' >&2; exit 1",
         "error:FFmpeg 合并失败: clip_2.mp4: Invalid data\n"},
        {"printf 'part' > \"$out\"; kill -TERM $$", "error:FFmpeg 合并失败: FFmpeg 被信号 SIGTERM 终止\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string output = dir.file("merged.mp4");
        const std::string result =
            outcome([&] { return merge_with(fake_tools(dir, c.action), stand_in_clips(dir, {"a.mp4"}), output); });
        EXPECT_EQ(result, *c.expected ? std::string(c.expected) : "ok:" + output) << c.action;
        EXPECT_TRUE(file_exists(dir.file("list.seen"))) << c.action;
        EXPECT_FALSE(file_exists(dir.file("_concat_list.txt"))) << c.action;
        EXPECT_EQ(file_exists(output), !*c.expected) << c.action;
    }

    ScratchDir dir;
    const ToolPaths no_ffmpeg{dir.file("no-ffmpeg"), write_fake_ffprobe(dir.path())};
    EXPECT_EQ(outcome([&] { return merge_with(no_ffmpeg, stand_in_clips(dir, {"a.mp4"}), dir.file("m.mp4")); }),
              "error:FFmpeg 合并执行失败: No such file or directory (os error 2)");
    EXPECT_FALSE(file_exists(dir.file("_concat_list.txt")));
}

TEST(MergeRun, FailuresBeforeFFmpegWriteNothingAndStartNothing) {
    ScratchDir dir;
    const ToolPaths tools = fake_tools(dir, "printf 'merged' > \"$out\"");
    stand_in_clips(dir, {"a.mp4", "b.mp4"});
    write_file(dir.file("empty.mp4"), "");
    struct {
        Lines clips;
        std::string output;
        std::string expected;
    } cases[] = {
        {{}, dir.file("m.mp4"), "error:没有可合并的片段"},
        {{dir.file("a.mp4")}, "/", "error:无法获取输出目录"},
        {{dir.file("a.mp4")}, "", "error:无法获取输出目录"},
        {{dir.file("a.mp4")},
         dir.file("no folder/m.mp4"),
         "error:写入 concat list 失败: No such file or directory (os error 2)"},
        {{dir.file("a.mp4")},
         dir.file(std::string("x\0y/m.mp4", 9)),
         "error:写入 concat list 失败: file name contained an unexpected NUL byte"},
        {{dir.file("a.mp4"), dir.file("b\n.mp4")},
         dir.file("m.mp4"),
         "error:片段路径含换行符，无法写入 concat list: " + dir.file("b\n.mp4")},
        {{dir.file("a.mp4"), dir.file("gone.mp4")}, dir.file("m.mp4"), "error:片段不存在: " + dir.file("gone.mp4")},
        {{dir.file("empty.mp4"), dir.file("a.mp4")},
         dir.file("m.mp4"),
         "error:片段为空（0 字节）: " + dir.file("empty.mp4")},
        // The output would overwrite a clip that is still to be read.
        {{dir.file("a.mp4"), dir.file("b.mp4")},
         dir.path() + "/./b.mp4",
         "error:输出文件与片段是同一个文件: " + dir.path() + "/./b.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { return merge_with(tools, c.clips, c.output); }), c.expected);
    }
    EXPECT_EQ(read_file(dir.file("b.mp4")), "clip");
    EXPECT_FALSE(file_exists(dir.file("ffmpeg.log")));
    EXPECT_FALSE(file_exists(dir.file("_concat_list.txt")));
    EXPECT_FALSE(file_exists(dir.file("x")));
    EXPECT_FALSE(file_exists(dir.file("m.mp4")));
}

TEST(MergeRun, AClipWithoutAVideoFrameIsNamed) {
    struct {
        const char* frame_check;
        const char* cause;
    } cases[] = {
        {":", "片段没有视频画面: "},
        {"echo 'Invalid data found when processing input' >&2; exit 1", "片段无法读取: "},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const ToolPaths tools{fake_ffmpeg(dir, "printf 'merged' > \"$out\""),
                              write_fake_ffprobe(dir.path(), "{}", c.frame_check)};
        const Lines clips = stand_in_clips(dir, {"a.mp4"});
        const std::string result = outcome([&] { return merge_with(tools, clips, dir.file("m.mp4")); });
        EXPECT_EQ(result.rfind(std::string("error:") + c.cause + clips[0], 0), 0u) << result;
        EXPECT_FALSE(file_exists(dir.file("ffmpeg.log"))) << c.cause;
    }
}

}  // namespace
}  // namespace tessaline
