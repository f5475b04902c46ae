#include "commands/video/ffmpeg_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "base/command_error.h"
#include "base/json_text.h"
#include "base/path_parts.h"
#include "base/paths.h"
#include "commands/video/media_check.h"

namespace tessaline {

namespace {

// Hidden, so that a file manager open on the folder does not show it.
constexpr std::string_view kPendingPrefix = ".tessaline-";
constexpr std::string_view kPendingSuffix = ".part";

std::optional<struct stat> stat_of(const std::string& path) {
    struct stat info {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string signal_name(int signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

std::string muxer_for(const std::string& target) {
    const auto muxer = muxer_for_output(target);
    if (!muxer) throw CommandError(step_failed("不支持的输出文件格式", path_for_display(target)));
    return *muxer;
}

FreshFile create_pending_file(const std::string& folder) {
    try {
        return create_fresh_file(folder, kPendingPrefix, kPendingSuffix, 0666);
    } catch (const std::system_error& error) {
        throw CommandError(system_step_failed("无法创建输出文件", error));
    }
}

}  // namespace

void refuse_same_file(const std::string& input_path, const std::string& output_path, std::string_view refusal) {
    const auto input = stat_of(input_path);
    const auto output = stat_of(output_path);
    if (input && output && same_file(*input, *output)) {
        throw CommandError(step_failed(refusal, path_for_display(output_path)));
    }
}

std::string output_folder(const std::string& output_path) {
    // The same component rules as every other parent: "out/h.mp4/" lies in
    // "out", and a bare name in the current folder.
    const auto parent = path_parent(output_path);
    if (!parent) throw CommandError("无法获取输出目录");
    return *parent;
}

std::string ffmpeg_failure_cause(const ProcessOutput& run) {
    const std::string log = lossy_utf8(run.err);
    if (run.term_signal == 0) return log;
    return "FFmpeg 被信号 " + signal_name(run.term_signal) + " 终止\n" + log;
}

PendingOutput::PendingOutput(std::string target) : target_(std::move(target)) {
    const std::string folder = output_folder(target_);
    // A NUL would cut the name short and put the output elsewhere.
    if (target_.find('\0') != std::string::npos) {
        throw CommandError(step_failed("无法创建输出文件", os_error_text(EINVAL)));
    }
    muxer_ = muxer_for(target_);
    file_ = create_pending_file(folder);
}

PendingOutput::~PendingOutput() {
    if (!placed_) ::unlink(file_.path.c_str());  // a failed removal changes nothing in the answer
}

std::vector<std::string> PendingOutput::ffmpeg_args() const {
    return {"-f", muxer_, "file:/proc/self/fd/" + std::to_string(kOutputDescriptor)};
}

void refuse_short_picture(double shown_seconds, double frame_seconds, double planned_seconds) {
    // A frame's worth is what the last frame's rounding and an encoder's
    // frame-rate step may take; half a frame more absorbs timestamp rounding.
    const double frame = std::max(frame_seconds, 1.0 / 60);
    if (shown_seconds >= planned_seconds - 1.5 * frame) return;
    char detail[96];
    std::snprintf(detail, sizeof detail, "画面只有 %.2f 秒，应有 %.2f 秒", shown_seconds, planned_seconds);
    throw CommandError(std::string(kRecordingEndsEarlyText) + "：" + detail);
}

void PendingOutput::verify(std::optional<double> planned_seconds) const {
    struct stat written {};
    if (::fstat(fd(), &written) != 0) {
        throw CommandError(step_failed("无法读取输出文件元数据", os_error_text(errno)));
    }
    // What is renamed is the name: it must still be the file FFmpeg wrote.
    struct stat at_name {};
    if (::lstat(file_.path.c_str(), &at_name) != 0 || !same_file(at_name, written)) {
        throw CommandError("输出文件未生成");
    }
    if (written.st_size == 0) throw CommandError("输出文件为空（0 字节）");
    // FFmpeg can end with 0 after writing a file with no stream, only sound,
    // or no index (a full disk): none of these is a clip.
    const VideoReadBack read = read_back_video("/proc/self/fd/" + std::to_string(fd()), planned_seconds.has_value());
    if (const auto& problem = read.problem) {
        if (problem->empty()) throw CommandError(kNoPictureText);
        throw CommandError(step_failed("输出文件无法读取", *problem));
    }
    if (planned_seconds && read.shown_seconds) {
        refuse_short_picture(*read.shown_seconds, read.frame_seconds, *planned_seconds);
    }
}

void PendingOutput::replace_target() {
    if (::rename(file_.path.c_str(), target_.c_str()) != 0) {
        throw CommandError(step_failed("无法保存输出文件", os_error_text(errno)));
    }
    placed_ = true;
}

}  // namespace tessaline
