// The concat list and the merge steps around FFmpeg, with a stand-in FFmpeg
// that keeps a copy of the list it was given and writes a real video.
#include "commands/video/ffmpeg_merge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "base/command_error.h"
#include "commands/video/ffmpeg_output.h"
#include "support/command_outcome.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using testing::copy_stand_in_media;
using testing::file_exists;
using testing::outcome;
using testing::pending_outputs;
using testing::read_file;
using testing::ScratchDir;
using testing::write_fake_ffprobe;
using testing::write_fake_tool;
using testing::write_file;

using Lines = std::vector<std::string>;

// getcwd with a null buffer allocates the string, which free releases. Relative clip paths are
// expected to be anchored at this folder.
std::string current_folder() {
    char* cwd = ::getcwd(nullptr, 0);
    std::string text = cwd;
    std::free(cwd);
    return text;
}

TEST(ConcatList, QuotesEachPathAsAnAbsoluteFile) {
    const std::string here = current_folder();
    // Each path becomes file 'file:…'. An apostrophe becomes '\'' (close, escaped quote, reopen),
    // so "it's" turns into it'\''s. Relative names get the current folder in front, so "-x.mp4"
    // and "pipe:1.mp4" stay files. Backslashes pass through unchanged.
    EXPECT_EQ(concat_list_lines({"/out/a.mp4", "/out/it's.mp4", "/out/''.mp4", "rel/b c.mp4", "-x.mp4", "pipe:1.mp4",
                                 "/out/back\\slash.mp4"}),
              (Lines{"file 'file:/out/a.mp4'", "file 'file:/out/it'\\''s.mp4'", "file 'file:/out/'\\'''\\''.mp4'",
                     "file 'file:" + here + "/rel/b c.mp4'", "file 'file:" + here + "/-x.mp4'",
                     "file 'file:" + here + "/pipe:1.mp4'", "file 'file:/out/back\\slash.mp4'"}));
}

// The list is line-based, so a CR or LF in a path would start a new entry; the first case would
// add a second file line. A NUL is refused and shown as \0. The valid path listed first does not
// stop these checks.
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
        // `front` is reached only when no error is thrown.
        EXPECT_EQ(outcome([&] { return concat_list_lines({"/out/ok.mp4", c.path}).front(); }), "error:" + c.error);
    }
}

TEST(OutputFolder, IsTheParentByComponentRules) {
    EXPECT_EQ(output_folder("/out/highlight.mp4"), "/out");
    EXPECT_EQ(output_folder("/highlight.mp4"), "/");
    EXPECT_EQ(output_folder("rel/dir/h.mp4"), "rel/dir");
    // A bare name has an empty parent, not ".".
    EXPECT_EQ(output_folder("h.mp4"), "");
    // A trailing separator or "." is no component of its own.
    EXPECT_EQ(output_folder("/out/h.mp4/"), "/out");
    // The trailing "." and "/" are dropped, leaving rel/./h.mp4; the parent rel/. then reduces to
    // rel.
    EXPECT_EQ(output_folder("rel/./h.mp4/."), "rel");
    EXPECT_EQ(output_folder("./h.mp4"), ".");
    // None of these has a parent component, so each is refused.
    for (const char* rootless : {"", "/", "//"}) {
        EXPECT_EQ(outcome([&] { return output_folder(rootless); }), "error:无法获取输出目录") << rootless;
    }
}

// Stand-in FFmpeg: copies the list it reads (the argument after "-i") to
// list.seen, logs its arguments, then runs `action` with $out set and
// $here holding video.mp4 and sound.m4a.
std::string fake_ffmpeg(const ScratchDir& dir, const std::string& action) {
    copy_stand_in_media(dir.path());
    // The script logs every argument to ffmpeg.log and copies the file after -i (with "file:"
    // stripped) to list.seen. It leaves the last argument, also stripped, in $out; `action` then
    // runs.
    return write_fake_tool(
        dir.path(), "ffmpeg",
        "here=\"$(dirname \"$0\")\"; prev=''\n"
        "for a; do printf '%s\\n' \"$a\" >> \"$here/ffmpeg.log\"; [ \"$prev\" = -i ] && cp \"${a#file:}\" "
        "\"$here/list.seen\"; prev=\"$a\"; out=\"$a\"; done\n"
        "out=\"${out#file:}\"\n" +
            action);
}

ToolPaths fake_tools(const ScratchDir& dir, const std::string& ffmpeg_action) {
    // ToolPaths takes the ffmpeg path first and the ffprobe path second.
    return {fake_ffmpeg(dir, ffmpeg_action), write_fake_ffprobe(dir.path())};
}

Lines sorted_entries(const std::string& folder) {
    Lines names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified, so names are sorted before comparing.
    std::sort(names.begin(), names.end());
    return names;
}

const char* kWriteVideo = "cat \"$here/video.mp4\" > \"$out\"";

// Clips that read back as video, for the stand-in FFmpeg to pretend to join.
Lines stand_in_clips(const ScratchDir& dir, const Lines& names) {
    // Each clip is a byte copy of video.mp4, so it probes as having video.
    copy_stand_in_media(dir.path());
    Lines paths;
    for (const auto& name : names) {
        paths.push_back(dir.file(name));
        write_file(paths.back(), read_file(dir.file("video.mp4")));
    }
    return paths;
}

TEST(MergeRun, HandsFFmpegTheListAndItsOutputAsOpenFiles) {
    ScratchDir dir;
    const ToolPaths tools = fake_tools(dir, kWriteVideo);
    std::filesystem::create_directory(dir.file("out"));
    // A file of the user's own under the name the list once had.
    write_file(dir.file("out/_concat_list.txt"), "the user's own notes\n");
    const std::string output = dir.file("out/highlight.mp4");
    const Lines clips = stand_in_clips(dir, {"clip_1.mp4", "it's clip_2.mp4"});

    EXPECT_EQ(outcome([&] { return merge_with(tools, clips, output); }), "ok:" + output);
    // The scratch folder's own name has an apostrophe.
    std::string quoted_dir;
    // The expected list escapes apostrophes in the scratch path the same way concat_list_lines
    // does.
    for (char c : dir.path()) quoted_dir += c == '\'' ? std::string("'\\''") : std::string(1, c);
    EXPECT_EQ(read_file(dir.file("list.seen")),
              "file 'file:" + quoted_dir + "/clip_1.mp4'\nfile 'file:" + quoted_dir + "/it'\\''s clip_2.mp4'");
    // No -xerror: warnings FFmpeg recovers from must not fail a good merge.
    EXPECT_EQ(read_file(dir.file("ffmpeg.log")),
              "-hide_banner\n-y\n-f\nconcat\n-safe\n0\n-i\nfile:/proc/self/fd/"
              "4\n-c\ncopy\n-c:a\naac\n-af\naresample=async=1:min_hard_comp=0.005:first_pts=0,aformat=channel_layouts="
              "mono|stereo|3.0|4.0|5.0|5.1|7.1(wide)\n-f\nmp4\nfile:/proc/"
              "self/fd/3\n");
    EXPECT_EQ(read_file(output), read_file(dir.file("video.mp4")));
    EXPECT_EQ(read_file(dir.file("out/_concat_list.txt")), "the user's own notes\n");
    // Only the user's file and the output remain in out/; no temporary files are left.
    EXPECT_EQ(sorted_entries(dir.file("out")), (Lines{"_concat_list.txt", "highlight.mp4"}));
}

TEST(MergeRun, SucceedsOnlyWithAVideoOutputAndLeavesNothingBehindOtherwise) {
    struct {
        const char* action;
        const char* expected;  // "" for success
    } cases[] = {
        {kWriteVideo, ""},
        {"exit 0", "error:输出文件为空（0 字节）"},
        // What FFmpeg is handed has no name that another hand could take away.
        {"rm -f \"$(readlink /proc/self/fd/3)\"; cat \"$here/video.mp4\" > \"$out\"", ""},
        {"cat \"$here/sound.m4a\" > \"$out\"", "error:输出文件没有视频画面"},
        {"printf 'part' > \"$out\"; echo 'clip_2.mp4: Invalid data' >&2; exit 1",
         "error:FFmpeg 合并失败: clip_2.mp4: Invalid data\n"},
        {"printf 'part' > \"$out\"; kill -TERM $$", "error:FFmpeg 合并失败: FFmpeg 被信号 SIGTERM 终止\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string output = dir.file("merged.mp4");
        const std::string result =
            outcome([&] { return merge_with(fake_tools(dir, c.action), stand_in_clips(dir, {"a.mp4"}), output); });
        // An empty expected text stands for success returning the output path.
        EXPECT_EQ(result, *c.expected ? std::string(c.expected) : "ok:" + output) << c.action;
        // list.seen exists in every case, showing FFmpeg actually ran.
        EXPECT_TRUE(file_exists(dir.file("list.seen"))) << c.action;
        // The output exists only after success; partial bytes never take its name.
        EXPECT_EQ(file_exists(output), !*c.expected) << c.action;
        EXPECT_EQ(pending_outputs(dir.path()), Lines{}) << c.action;
    }

    ScratchDir dir;
    // The ffmpeg path names no file, so spawning fails with the OS error text.
    const ToolPaths no_ffmpeg{dir.file("no-ffmpeg"), write_fake_ffprobe(dir.path())};
    EXPECT_EQ(outcome([&] { return merge_with(no_ffmpeg, stand_in_clips(dir, {"a.mp4"}), dir.file("m.mp4")); }),
              "error:FFmpeg 合并执行失败: No such file or directory (os error 2)");
    EXPECT_EQ(pending_outputs(dir.path()), Lines{});
}

TEST(MergeRun, FailuresBeforeFFmpegWriteNothingAndStartNothing) {
    ScratchDir dir;
    const ToolPaths tools = fake_tools(dir, kWriteVideo);
    stand_in_clips(dir, {"a.mp4", "b.mp4"});
    write_file(dir.file("empty.mp4"), "");
    const std::string b_bytes = read_file(dir.file("b.mp4"));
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
         "error:无法创建输出文件: No such file or directory (os error 2)"},
        {{dir.file("a.mp4")},
         dir.file(std::string("x\0y/m.mp4", 9)),
         "error:无法创建输出文件: Invalid argument (os error 22)"},
        {{dir.file("a.mp4")}, dir.file("m.txt"), "error:不支持的输出文件格式: " + dir.file("m.txt")},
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
        // Every case is refused before FFmpeg starts, which is why ffmpeg.log must never appear.
        EXPECT_EQ(outcome([&] { return merge_with(tools, c.clips, c.output); }), c.expected);
    }
    // The same-file case left b.mp4 intact, so the output was not opened over it.
    EXPECT_EQ(read_file(dir.file("b.mp4")), b_bytes);
    EXPECT_FALSE(file_exists(dir.file("ffmpeg.log")));
    // The NUL output path was not cut short to create "x" in the folder.
    EXPECT_FALSE(file_exists(dir.file("x")));
    EXPECT_FALSE(file_exists(dir.file("m.mp4")));
    EXPECT_EQ(pending_outputs(dir.path()), Lines{});
}

TEST(MergeRun, TheFirstClipWithoutAVideoFrameIsNamed) {
    ScratchDir dir;
    const ToolPaths tools = fake_tools(dir, kWriteVideo);
    const std::string good = stand_in_clips(dir, {"a.mp4"})[0];
    const std::string sound = dir.file("sound only.mp4");
    write_file(sound, read_file(dir.file("sound.m4a")));
    const std::string text = dir.file("text.mp4");
    write_file(text, "clip");
    const std::string no_picture = "error:片段没有视频画面: " + sound;
    // A text file fails to open, while an audio-only file opens but has no video; the two get
    // different texts.
    const std::string unreadable = "error:片段无法读取: " + text + ": Invalid data found when processing input";
    // Clips are read several at a time: the answer still names the first
    // failing one in the list, wherever the others stand.
    struct {
        Lines clips;
        std::string expected;
    } cases[] = {
        {{good, sound}, no_picture},
        {{good, text}, unreadable},
        {{good, good, good, good, good, good, text, good, sound}, unreadable},
        {{good, sound, good, good, good, good, good, good, text}, no_picture},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { return merge_with(tools, c.clips, dir.file("m.mp4")); }), c.expected);
    }
    // FFmpeg joined them meanwhile; its output never takes the name.
    EXPECT_FALSE(file_exists(dir.file("m.mp4")));
    EXPECT_EQ(pending_outputs(dir.path()), Lines{});
}

}  // namespace
}  // namespace tessaline
