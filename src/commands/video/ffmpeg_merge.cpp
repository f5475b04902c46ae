#include "commands/video/ffmpeg_merge.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/command_error.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/unique_fd.h"
#include "commands/video/ffmpeg_output.h"
#include "commands/video/media_check.h"

namespace tessaline {

namespace {

std::string quote_for_concat(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += "'";
    return quoted;
}

// The list as an open file in memory: it vanishes with the last descriptor,
// whichever way the merge ends.
UniqueFd list_in_memory(std::string_view text) {
    UniqueFd list(::memfd_create("concat list", MFD_CLOEXEC));
    if (!list) throw std::system_error(errno, std::generic_category());
    while (!text.empty()) {
        const ssize_t written = ::write(list.get(), text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return list;
}

// The descriptor number FFmpeg reads the list from, after its output.
constexpr int kListDescriptor = kOutputDescriptor + 1;

}  // namespace

std::vector<std::string> concat_list_lines(const std::vector<std::string>& clip_paths) {
    std::vector<std::string> lines;
    lines.reserve(clip_paths.size());
    for (const std::string& path : clip_paths) {
        if (path.find('\0') != std::string::npos) {
            throw CommandError(step_failed("片段路径无效（含 NUL 字符）", path_for_display(path)));
        }
        if (path.find_first_of("\r\n") != std::string::npos) {
            throw CommandError(step_failed("片段路径含换行符，无法写入 concat list", path));
        }
        lines.push_back("file " + quote_for_concat(tool_file_arg(path)));
    }
    return lines;
}

void check_clips(const std::vector<std::string>& clip_paths) {
    for (const std::string& clip : clip_paths) {
        const std::string shown = path_for_display(clip);
        struct stat info {};
        if (clip.find('\0') != std::string::npos || ::stat(clip.c_str(), &info) != 0) {
            throw CommandError(step_failed("片段不存在", shown));
        }
        if (info.st_size == 0) throw CommandError(step_failed("片段为空（0 字节）", shown));
        if (const auto problem = video_frame_problem(clip)) {
            if (problem->empty()) throw CommandError(step_failed("片段没有视频画面", shown));
            throw CommandError(step_failed("片段无法读取: " + shown, *problem));
        }
    }
}

std::string merge_with(const ToolPaths& tools, const std::vector<std::string>& clip_paths,
                       const std::string& output_path) {
    if (clip_paths.empty()) throw CommandError("没有可合并的片段");
    output_folder(output_path);
    const std::vector<std::string> lines = concat_list_lines(clip_paths);
    for (const std::string& clip : clip_paths) refuse_same_file(clip, output_path, "输出文件与片段是同一个文件");
    check_clips(clip_paths);

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    PendingOutput output(output_path);
    UniqueFd list;
    try {
        list = list_in_memory(text);
    } catch (const std::system_error& error) {
        throw CommandError(system_step_failed("写入 concat list 失败", error));
    }

    std::vector<std::string> args{
        "-y", "-f",  "concat", "-safe", "0", "-i", "file:/proc/self/fd/" + std::to_string(kListDescriptor),
        "-c", "copy"};
    const std::vector<std::string> output_args = output.ffmpeg_args();
    args.insert(args.end(), output_args.begin(), output_args.end());
    const int passed[] = {output.fd(), list.get()};
    ProcessOutput run;
    try {
        run = run_process(tools.ffmpeg, args, passed);
    } catch (const std::system_error& error) {
        throw CommandError(system_step_failed("FFmpeg 合并执行失败", error));
    }
    if (!run.succeeded()) throw CommandError(step_failed("FFmpeg 合并失败", ffmpeg_failure_cause(run)));
    // The page deletes the separate clips after a merge it counts as done:
    // only an output that reads back as video counts.
    output.verify();
    output.replace_target();
    return output_path;
}

}  // namespace tessaline
