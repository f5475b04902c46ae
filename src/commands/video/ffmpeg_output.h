#pragma once
// What a clip or a merge may leave behind: it never writes over its own
// input, it counts as made only when its output reads back as video, and a
// failed run leaves an existing output as it was and no file of its making.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fresh_file.h"
#include "base/process.h"

namespace tessaline {

// Throws CommandError "{refusal}: {output_path}" when both paths name one
// existing file (same device and inode, links followed), whatever their
// spelling. A path that does not exist names no file.
void refuse_same_file(const std::string& input_path, const std::string& output_path, std::string_view refusal);

// The folder an output is written in: its parent, "" for a bare name.
// Throws "无法获取输出目录" when the path has none (empty, or only a root).
std::string output_folder(const std::string& output_path);

// The cause shown for a failed FFmpeg run: its whole log, after a line that
// names the signal when one ended it.
std::string ffmpeg_failure_cause(const ProcessOutput& run);

// The picture a clip must show: its span, in seconds of the output, and how
// much of it may go without, as a source's picture may start or end a little
// apart from its sound.
struct PlannedPicture {
    double seconds = 0;
    double slack = 0;
};

// Throws "录像比所选片段更早结束：画面只有 {shown} 秒，应有 {planned} 秒"
// when `shown_seconds` of picture within the span fall short of it by more
// than its slack and about a frame (of `frame_seconds`).
void refuse_short_picture(double shown_seconds, double frame_seconds, const PlannedPicture& planned);

// The descriptor number FFmpeg finds its output at (the first one passed).
inline constexpr int kOutputDescriptor = 3;

// An output that FFmpeg writes under a fresh name in the target's folder and
// that takes the target's place only once it reads back as video. FFmpeg is
// handed the open file, never a name, so nothing planted at a name can turn
// its writing elsewhere; the rename replaces a link at the target instead of
// writing through it. Until then the target stays as it was, and the fresh
// file is removed on every path that does not end in the rename.
class PendingOutput {
public:
    // Throws "无法获取输出目录", "不支持的输出文件格式: {}" (no muxer takes
    // the target's name), "输出文件不可写: {}" (an existing output the user
    // may not write) or "无法创建输出文件: {}". The fresh file is private
    // (0600) until replace_target.
    explicit PendingOutput(std::string target);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // The descriptor to pass to FFmpeg as kOutputDescriptor.
    int fd() const { return file_.fd(); }

    // FFmpeg's last arguments: the muxer the target's name asks for, and the
    // file at kOutputDescriptor.
    std::vector<std::string> ffmpeg_args() const;

    // Accepts what FFmpeg wrote only when a non-empty file holds a video
    // frame and, with `planned`, shows pictures over that span: from where
    // its sound starts (the span's start, also after a copy's keyframe
    // pre-roll), else from its first picture. Throws "输出文件未生成",
    // "无法读取输出文件元数据: {}", "输出文件为空（0 字节）",
    // "输出文件无法读取: {}", "输出文件没有视频画面" (no span planned) or
    // refuse_short_picture's text. The file's packets are read once.
    void verify(std::optional<PlannedPicture> planned = std::nullopt) const;

    // Puts the checked file in the target's place, with the owner,
    // permissions, ACL and extended attributes the target has now (a new
    // target: those of any new file there). Throws "输出文件不可写: {}",
    // "无法保留原文件的访问控制和扩展属性: {}: {}" (the target left as it
    // was) or "无法保存输出文件: {}".
    void replace_target();

private:
    std::string target_;
    std::string muxer_;
    FreshFile file_;
};

// FFmpeg's whole command line for `args` written into `output`:
// "-hide_banner" first, so that a failure's log ends with its cause and
// little before it, and the output's arguments last.
std::vector<std::string> ffmpeg_line(std::vector<std::string> args, const PendingOutput& output);

// Puts what a finished FFmpeg run wrote in the target's place: throws
// "{failure}: {cause}" for a failed run, else what verify and
// replace_target throw.
void put_in_place(PendingOutput& output, const ProcessOutput& run, std::string_view failure,
                  std::optional<PlannedPicture> planned = std::nullopt);

}  // namespace tessaline
