#include "commands/video/ffmpeg_merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/command_error.h"
#include "base/path_parts.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/unique_fd.h"
#include "commands/video/ffmpeg_output.h"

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

// Writes the whole text, replacing any file there; throws the OS error code
// after removing what it opened, so that a full disk leaves no empty list.
void write_text_file(const std::string& path, std::string_view text) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) throw std::system_error(errno, std::generic_category());
    const auto fail = [&](int code) {
        file.reset();
        ::unlink(path.c_str());
        throw std::system_error(code, std::generic_category());
    };
    while (!text.empty()) {
        const ssize_t written = ::write(file.get(), text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    // A failed close can mean the text never reached the disk.
    if (::close(file.release()) != 0) fail(errno);
}

// Removes the list when the merge ends, whichever way it ends.
class ListRemoval {
public:
    explicit ListRemoval(std::string path) : path_(std::move(path)) {}
    ~ListRemoval() { ::unlink(path_.c_str()); }  // a failed removal changes nothing
    ListRemoval(const ListRemoval&) = delete;
    ListRemoval& operator=(const ListRemoval&) = delete;

private:
    std::string path_;
};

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

std::string concat_list_path(const std::string& output_path) {
    // The same component rules as every other parent: "out/h.mp4/" lies in
    // "out", and a bare name in the current folder.
    const auto parent = path_parent(output_path);
    if (!parent) throw CommandError("无法获取输出目录");
    return path_join(*parent, kConcatListName);
}

void check_clips(const std::string& ffprobe, const std::vector<std::string>& clip_paths) {
    for (const std::string& clip : clip_paths) {
        const std::string shown = path_for_display(clip);
        struct stat info {};
        if (clip.find('\0') != std::string::npos || ::stat(clip.c_str(), &info) != 0) {
            throw CommandError(step_failed("片段不存在", shown));
        }
        if (info.st_size == 0) throw CommandError(step_failed("片段为空（0 字节）", shown));
        if (const auto problem = video_frame_problem(ffprobe, clip)) {
            if (problem->empty()) throw CommandError(step_failed("片段没有视频画面", shown));
            throw CommandError(step_failed("片段无法读取: " + shown, *problem));
        }
    }
}

std::string merge_with(const ToolPaths& tools, const std::vector<std::string>& clip_paths,
                       const std::string& output_path) {
    if (clip_paths.empty()) throw CommandError("没有可合并的片段");
    const std::string list_path = concat_list_path(output_path);
    const std::vector<std::string> lines = concat_list_lines(clip_paths);
    for (const std::string& clip : clip_paths) refuse_same_file(clip, output_path, "输出文件与片段是同一个文件");
    check_clips(tools.ffprobe, clip_paths);

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    // A NUL would cut the folder name short and put the list elsewhere.
    if (list_path.find('\0') != std::string::npos) {
        throw CommandError(step_failed("写入 concat list 失败", "file name contained an unexpected NUL byte"));
    }
    try {
        write_text_file(list_path, text);
    } catch (const std::system_error& error) {
        throw CommandError(system_step_failed("写入 concat list 失败", error));
    }

    OutputCleanup cleanup(output_path);
    ProcessOutput run;
    {
        const ListRemoval removal(list_path);
        try {
            run = run_process(tools.ffmpeg, {"-y", "-f", "concat", "-safe", "0", "-i", tool_file_arg(list_path), "-c",
                                             "copy", tool_file_arg(output_path)});
        } catch (const std::system_error& error) {
            throw CommandError(system_step_failed("FFmpeg 合并执行失败", error));
        }
    }
    if (!run.succeeded()) throw CommandError(step_failed("FFmpeg 合并失败", ffmpeg_failure_cause(run)));
    // The page deletes the separate clips after a merge it counts as done:
    // only an output that reads back as video counts.
    verify_output_file(tools.ffprobe, output_path);
    cleanup.keep();
    return output_path;
}

}  // namespace tessaline
