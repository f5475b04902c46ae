#include "commands/ffmpeg_merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "commands/ffmpeg_clip.h"
#include "commands/ffmpeg_paths.h"
#include "commands/path_parts.h"
#include "lib/command_error.h"
#include "lib/json_text.h"
#include "lib/process.h"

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

// Writes the whole text, replacing any file there; throws the OS error code.
void write_text_file(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            throw std::system_error(code, std::generic_category());
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category());
}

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

std::string merge_with(const std::string& ffmpeg, const std::vector<std::string>& clip_paths,
                       const std::string& output_path) {
    if (clip_paths.empty()) throw CommandError("没有可合并的片段");
    const std::string list_path = concat_list_path(output_path);
    const std::vector<std::string> lines = concat_list_lines(clip_paths);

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
        throw CommandError(step_failed("写入 concat list 失败", os_error_text(error.code().value())));
    }

    ProcessOutput run;
    std::optional<std::system_error> start_error;
    try {
        // -xerror: without it a clip that cannot be read is skipped and
        // FFmpeg still exits with 0, leaving a compilation that lacks it.
        run = run_process(ffmpeg, {"-y", "-xerror", "-f", "concat", "-safe", "0", "-i", tool_file_arg(list_path),
                                   "-c", "copy", tool_file_arg(output_path)});
    } catch (const std::system_error& error) {
        start_error = error;
    }
    ::unlink(list_path.c_str());  // whatever FFmpeg did; a failed removal changes nothing

    if (start_error) {
        throw CommandError(step_failed("FFmpeg 合并执行失败", os_error_text(start_error->code().value())));
    }
    if (!run.succeeded()) throw CommandError(step_failed("FFmpeg 合并失败", lossy_utf8(run.err)));
    // The page deletes the separate clips after a merge it counts as done:
    // only a real, non-empty output counts.
    verify_output_file(output_path);
    return output_path;
}

}  // namespace tessaline
