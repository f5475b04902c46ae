#include "commands/video/ffmpeg_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/command_error.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "commands/files/file_system.h"

namespace tessaline {

namespace {

std::optional<struct stat> stat_of(const std::string& path) {
    struct stat info {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool unchanged(const struct stat& before, const struct stat& now) {
    return same_file(before, now) && before.st_size == now.st_size && before.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

std::string signal_name(int signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

}  // namespace

void refuse_same_file(const std::string& input_path, const std::string& output_path, std::string_view refusal) {
    const auto input = stat_of(input_path);
    const auto output = stat_of(output_path);
    if (input && output && same_file(*input, *output)) {
        throw CommandError(step_failed(refusal, path_for_display(output_path)));
    }
}

std::optional<std::string> video_frame_problem(const std::string& ffprobe, const std::string& path) {
    // One packet of the first video stream is enough to show a frame; the
    // decoder is drained at the end of the interval, so B-frames do not hide it.
    ProcessOutput run;
    try {
        run = run_process(ffprobe, {"-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1", "-show_entries",
                                    "frame=media_type", "-of", "csv=p=0", tool_file_arg(path)});
    } catch (const std::system_error& error) {
        return system_step_failed("ffprobe 执行失败", error);
    }
    if (!run.succeeded()) return ffmpeg_failure_cause(run);
    if (run.out.find("video") == std::string::npos) return "";
    return std::nullopt;
}

void verify_output_file(const std::string& ffprobe, const std::string& output_path) {
    if (!path_exists(output_path)) throw CommandError("输出文件未生成");
    struct stat info {};
    if (::stat(output_path.c_str(), &info) != 0) {
        throw CommandError(step_failed("无法读取输出文件元数据", os_error_text(errno)));
    }
    if (info.st_size == 0) throw CommandError("输出文件为空（0 字节）");
    // FFmpeg can end with 0 after writing a file with no stream, only sound,
    // or no index (a full disk): none of these is a clip.
    if (const auto problem = video_frame_problem(ffprobe, output_path)) {
        if (problem->empty()) throw CommandError("输出文件没有视频画面");
        throw CommandError(step_failed("输出文件无法读取", *problem));
    }
}

std::string ffmpeg_failure_cause(const ProcessOutput& run) {
    const std::string log = lossy_utf8(run.err);
    if (run.term_signal == 0) return log;
    return "FFmpeg 被信号 " + signal_name(run.term_signal) + " 终止\n" + log;
}

OutputCleanup::OutputCleanup(std::string path) : path_(std::move(path)), before_(stat_of(path_)) {}

OutputCleanup::~OutputCleanup() {
    if (kept_) return;
    const auto now = stat_of(path_);
    if (!now) return;
    if (before_ && unchanged(*before_, *now)) return;
    ::unlink(path_.c_str());  // a failed removal changes nothing in the answer
}

}  // namespace tessaline
