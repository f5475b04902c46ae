#include "commands/video/ffmpeg_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "base/command_error.h"
#include "base/file_attributes.h"
#include "base/json_text.h"
#include "base/path_arguments.h"
#include "base/path_text.h"
#include "commands/video/media_check.h"
#include "commands/video/video_texts.h"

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
        // Private until it takes the target's place: nobody else can open it
        // meanwhile and keep the descriptor.
        return create_fresh_file(folder, kPendingPrefix, kPendingSuffix, 0600);
    } catch (const std::system_error& error) {
        throw CommandError(system_step_failed("无法创建输出文件", error));
    }
}

// The user's file at the target: a regular file, links not followed (a link
// there is replaced, never written through).
std::optional<struct stat> existing_file(const std::string& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info;
}

// The rename needs no right to the old file, only to its folder: a file the
// user may not write is refused here, as a write of its own would be.
void refuse_unwritable(const std::string& target) {
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) return;
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
        throw CommandError(step_failed(kUnwritableOutputText, path_for_display(target)));
    }
}

// The refusal of an old file whose ACL or extended attributes the new one
// cannot carry (one the user may not set, a file system that keeps none).
constexpr const char* kAttributesNotCarriedText = "无法保留原文件的访问控制和扩展属性";

// The new file is the old one's successor: the same owner and group where
// the system lets us, the same ACL and extended attributes, and the same
// permissions, so that a private file stays private. Group rights meant for
// another group are not handed to ours.
void take_permissions_of(const struct stat& old, const std::string& target, int fd) {
    mode_t mode = old.st_mode & 0777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        struct stat now {};
        if (::fstat(fd, &now) != 0 || now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(0070);
    }
    if (const int error = carry_extended_attributes(target, fd); error != 0) {
        throw CommandError(
            step_failed(step_failed(kAttributesNotCarriedText, path_for_display(target)), os_error_text(error)));
    }
    // After the ACL, whose mask takes the group bits.
    if (::fchmod(fd, mode) != 0) throw CommandError(step_failed("无法保存输出文件", os_error_text(errno)));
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
    const auto old = existing_file(target_);
    if (old) refuse_unwritable(target_);
    file_ = create_pending_file(folder);
}

// The fresh file removes itself unless it was put in place.
PendingOutput::~PendingOutput() = default;

std::vector<std::string> PendingOutput::ffmpeg_args() const {
    return {"-f", muxer_, "file:/proc/self/fd/" + std::to_string(kOutputDescriptor)};
}

void refuse_short_picture(double shown_seconds, double frame_seconds, const PlannedPicture& planned) {
    // A frame's worth is what the last frame's rounding and an encoder's
    // frame-rate step may take; half a frame more absorbs timestamp rounding.
    const double frame = std::max(frame_seconds, 1.0 / 60);
    if (shown_seconds >= planned.seconds - planned.slack - 1.5 * frame) return;
    char detail[96];
    std::snprintf(detail, sizeof detail, "画面只有 %.2f 秒，应有 %.2f 秒", std::max(shown_seconds, 0.0),
                  planned.seconds);
    throw CommandError(std::string(kRecordingEndsEarlyText) + "：" + detail);
}

void PendingOutput::verify(std::optional<PlannedPicture> planned) const {
    struct stat written {};
    if (::fstat(fd(), &written) != 0) {
        throw CommandError(step_failed("无法读取输出文件元数据", os_error_text(errno)));
    }
    // What is renamed is the name, where the file had one all along: it must
    // still be the file FFmpeg wrote.
    struct stat at_name {};
    if (!file_.name().empty() &&
        (::fstatat(file_.folder_fd(), file_.name().c_str(), &at_name, AT_SYMLINK_NOFOLLOW) != 0 ||
         !same_file(at_name, written))) {
        throw CommandError("输出文件未生成");
    }
    if (written.st_size == 0) throw CommandError("输出文件为空（0 字节）");
    // FFmpeg can end with 0 after writing a file with no stream, only sound,
    // or no index (a full disk): none of these is a clip.
    const VideoReadBack read = read_back_video("/proc/self/fd/" + std::to_string(fd()), planned.has_value());
    if (const auto& problem = read.problem) {
        if (!problem->empty()) throw CommandError(step_failed("输出文件无法读取", *problem));
        // A span planned but no picture: the recording's picture ended first.
        if (planned) refuse_short_picture(0, 0, *planned);
        throw CommandError(kNoPictureText);
    }
    if (planned && read.picture_start && read.picture_end) {
        // The clip's sound is made over its whole span, so it starts where the
        // span does; a copy's pictures before it are the keyframe's pre-roll.
        const double span_start = read.sound_start.value_or(*read.picture_start);
        const double shown =
            std::min(*read.picture_end, span_start + planned->seconds) - std::max(*read.picture_start, span_start);
        refuse_short_picture(shown, read.frame_seconds, *planned);
    }
}

void PendingOutput::replace_target() {
    // As the old file is now: it may have changed during the run.
    if (const auto old = existing_file(target_)) {
        refuse_unwritable(target_);
        take_permissions_of(*old, target_, fd());
    } else if (::fchmod(fd(), new_file_permissions(file_.folder_fd(), 0666)) != 0) {
        throw CommandError(step_failed("无法保存输出文件", os_error_text(errno)));
    }
    // To the target's path, not into the fresh file's folder: when that
    // folder was moved meanwhile, the output is not put where nobody asked
    // for it, and the fresh file is removed from the moved folder.
    if (const int error = file_.move_to(target_); error != 0) {
        throw CommandError(step_failed("无法保存输出文件", os_error_text(error)));
    }
}

std::vector<std::string> ffmpeg_line(std::vector<std::string> args, const PendingOutput& output) {
    args.insert(args.begin(), "-hide_banner");
    const std::vector<std::string> output_args = output.ffmpeg_args();
    args.insert(args.end(), output_args.begin(), output_args.end());
    return args;
}

void put_in_place(PendingOutput& output, const ProcessOutput& run, std::string_view failure,
                  std::optional<PlannedPicture> planned) {
    if (!run.succeeded()) throw CommandError(step_failed(std::string(failure), ffmpeg_failure_cause(run)));
    output.verify(planned);
    output.replace_target();
}

}  // namespace tessaline
