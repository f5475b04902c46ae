#include "commands/video/ffmpeg_merge.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/command_error.h"
#include "base/path_arguments.h"
#include "base/process.h"
#include "base/unique_fd.h"
#include "commands/files/file_system.h"
#include "commands/video/ffmpeg_clip_args.h"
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

// Throws for the first clip that is missing ("片段不存在: {}"), no regular
// file ("片段无法读取: {}: not a regular file") or empty ("片段为空（0 字节）: {}").
void check_clip_files(const std::vector<std::string>& clip_paths) {
    for (const std::string& clip : clip_paths) {
        struct stat info {};
        if (clip.find('\0') != std::string::npos || ::stat(clip.c_str(), &info) != 0) {
            throw CommandError(step_failed("片段不存在", path_for_display(clip)));
        }
        if (!S_ISREG(info.st_mode)) {
            throw CommandError(step_failed("片段无法读取: " + path_for_display(clip), kNotRegularFileText));
        }
        if (info.st_size == 0) throw CommandError(step_failed("片段为空（0 字节）", path_for_display(clip)));
    }
}

// Why the clip shows no video frame, or nothing.
std::optional<std::string> frame_failure(const std::string& clip) {
    const auto problem = video_frame_problem(clip);
    if (!problem) return std::nullopt;
    if (problem->empty()) return step_failed("片段没有视频画面", path_for_display(clip));
    return step_failed("片段无法读取: " + path_for_display(clip), *problem);
}

// Clips are read this many at a time.
constexpr std::size_t kClipsReadAtOnce = 4;

// Calls `work` for 0 … count - 1, on this thread and up to
// kClipsReadAtOnce - 1 more; with no thread to spare, on this one alone.
void for_each_at_once(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto take_turns = [&] {
        for (std::size_t i; (i = next++) < count;) work(i);
    };
    std::vector<std::jthread> helpers;
    for (std::size_t n = 1; n < std::min(count, kClipsReadAtOnce); ++n) {
        try {
            helpers.emplace_back(take_turns);
        } catch (const std::system_error&) {
            break;
        }
    }
    take_turns();
}

// The failure of the first clip, in their order, that shows no video frame.
std::optional<std::string> first_frame_failure(const std::vector<std::string>& clip_paths) {
    std::vector<std::optional<std::string>> failures(clip_paths.size());
    for_each_at_once(clip_paths.size(), [&](std::size_t i) { failures[i] = frame_failure(clip_paths[i]); });
    for (auto& failure : failures) {
        if (failure) return failure;
    }
    return std::nullopt;
}

// The descriptor number FFmpeg reads the list from, after its output.
constexpr int kListDescriptor = kOutputDescriptor + 1;

}  // namespace

std::vector<std::string> merge_stream_args() {
    // The concat demuxer starts each clip where the one before it ends, but a
    // copied sound would be laid end to end: each clip's encoder priming,
    // padding, and any span where its sound is shorter than its picture (a
    // copy's B-frame delay) would shift every later clip's sound. Only the
    // sound is rebuilt, at the timestamps the demuxer gives it: gaps become
    // silence and overlaps are cut once they pass 5 ms, so no error adds up
    // over the joins. The picture stays a stream copy.
    return {"-c",  "copy", "-c:a",
            "aac", "-af",  std::string("aresample=async=1:min_hard_comp=0.005:first_pts=0,") + kAacLayouts};
}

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

std::string merge_with(const ToolPaths& tools, const std::vector<std::string>& clip_paths,
                       const std::string& output_path) {
    if (clip_paths.empty()) throw CommandError("没有可合并的片段");
    output_folder(output_path);  // an output without a folder is refused before any clip is read
    const std::vector<std::string> lines = concat_list_lines(clip_paths);
    for (const std::string& clip : clip_paths) refuse_same_file(clip, output_path, "输出文件与片段是同一个文件");
    check_clip_files(clip_paths);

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
        "-y", "-f", "concat", "-safe", "0", "-i", "file:/proc/self/fd/" + std::to_string(kListDescriptor)};
    const std::vector<std::string> joining_args = merge_stream_args();
    args.insert(args.end(), joining_args.begin(), joining_args.end());
    const int passed[] = {output.fd(), list.get()};
    // The clips are decoded while FFmpeg joins them. A clip FFmpeg cannot
    // read would not fail its run (no -xerror): the merge fails all the same,
    // and FFmpeg's output is never put in place.
    std::optional<ChildProcess> joining;
    std::optional<std::system_error> start_failure;
    try {
        joining.emplace(tools.ffmpeg, ffmpeg_line(std::move(args), output), passed);
    } catch (const std::system_error& error) {
        start_failure = error;
    }
    const std::optional<std::string> clip_failure = first_frame_failure(clip_paths);
    const ProcessOutput run = joining ? joining->wait() : ProcessOutput{};
    if (clip_failure) throw CommandError(*clip_failure);
    if (start_failure) throw CommandError(system_step_failed("FFmpeg 合并执行失败", *start_failure));
    // The page deletes the separate clips after a merge it counts as done:
    // only an output that reads back as video counts.
    put_in_place(output, run, "FFmpeg 合并失败");
    return output_path;
}

}  // namespace tessaline
