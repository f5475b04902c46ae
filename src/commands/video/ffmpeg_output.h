#pragma once
// What a clip or a merge may leave behind: it never writes over its own
// input, it counts as made only when its output reads back as video, and a
// failed run leaves no file of its making.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/process.h"

namespace tessaline {

// Throws CommandError "{refusal}: {output_path}" when both paths name one
// existing file (same device and inode, links followed), whatever their
// spelling. A path that does not exist names no file.
void refuse_same_file(const std::string& input_path, const std::string& output_path, std::string_view refusal);

// Why `path` holds no decodable video frame according to `ffprobe`, or
// nothing when it holds one: "{ffprobe's log}" when the file cannot be read,
// "" when it is read but has no video frame.
std::optional<std::string> video_frame_problem(const std::string& ffprobe, const std::string& path);

// Accepts what FFmpeg wrote only when a non-empty file at `output_path`
// holds a video frame; throws "输出文件未生成", "无法读取输出文件元数据: {}",
// "输出文件为空（0 字节）", "输出文件无法读取: {}" or "输出文件没有视频画面".
void verify_output_file(const std::string& ffprobe, const std::string& output_path);

// The cause shown for a failed FFmpeg run: its whole log, after a line that
// names the signal when one ended it.
std::string ffmpeg_failure_cause(const ProcessOutput& run);

// Removes the output file when the run fails, if the run made it or changed
// it: a file that was there before and is untouched stays.
class OutputCleanup {
public:
    explicit OutputCleanup(std::string path);
    ~OutputCleanup();
    OutputCleanup(const OutputCleanup&) = delete;
    OutputCleanup& operator=(const OutputCleanup&) = delete;

    // The run succeeded: the output stays.
    void keep() { kept_ = true; }

private:
    std::string path_;
    std::optional<struct stat> before_;
    bool kept_ = false;
};

}  // namespace tessaline
