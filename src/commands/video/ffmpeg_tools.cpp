/*
 * Finds the FFmpeg and ffprobe executables by checking fixed folders in order, falling back to the
 * bare name, and caches each path for the life of the process. The version check runs the located
 * FFmpeg with "-version", then loads FFmpeg's libraries, and returns the first line of the output.
 * A failure at either step is raised as a CommandError.
 */
#include "commands/video/ffmpeg_tools.h"

#include <sys/stat.h>

#include <system_error>

#include "base/command_error.h"
#include "base/json_text.h"
#include "base/process.h"
#include "commands/video/media_check.h"

namespace tessaline {

namespace {

bool is_regular_file(const std::string& path) {
    struct stat info {};
    // stat follows links, and any stat failure (missing file, no access) counts as not found, as
    // does a directory.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string locate_tool(std::string_view name, std::span<const std::string_view> dirs) {
    for (std::string_view dir : dirs) {
        std::string candidate(dir);
        // The slash is added only when missing, so "/usr/bin" gives "/usr/bin/ffmpeg"; an empty
        // dir leaves the bare name relative to the working directory.
        if (!candidate.empty() && candidate.back() != '/') candidate += '/';
        candidate += name;
        if (is_regular_file(candidate)) return candidate;
    }
    return std::string(name);
}

const std::string& ffmpeg_path() {
    // The lookup runs once, on first call; a tool installed later is not noticed until the process
    // restarts.
    static const std::string path = locate_tool("ffmpeg");
    return path;
}

const std::string& ffprobe_path() {
    static const std::string path = locate_tool("ffprobe");
    return path;
}

ToolPaths installed_tools() { return {ffmpeg_path(), ffprobe_path()}; }

std::string ffmpeg_not_installed_text() {
    std::string text = "FFmpeg 未安装或未找到。\n\n已搜索路径: ";
    for (std::size_t i = 0; i < kToolSearchDirs.size(); ++i) {
        if (i > 0) text += ", ";
        text += kToolSearchDirs[i];
    }
    text += "\n\nmacOS: brew install ffmpeg\nWindows: 从 ffmpeg.org 下载并添加到 PATH";
    return text;
}

std::string first_line(std::string_view text) {
    const auto line_feed = text.find('\n');
    if (line_feed == std::string_view::npos) return std::string(text);
    std::string_view line = text.substr(0, line_feed);
    // Only one carriage return is removed: "a\r\n" gives "a". Text without a line feed comes back
    // whole, trailing "\r" included.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

std::string check_ffmpeg_with(const std::string& ffmpeg) {
    ProcessOutput run;
    try {
        run = run_process(ffmpeg, {"-version"});
    } catch (const std::system_error&) {
        throw CommandError(ffmpeg_not_installed_text());
    }
    if (!run.succeeded()) throw CommandError("FFmpeg 执行失败");
    // Every output is read back with FFmpeg's libraries: an FFmpeg of its
    // own without them in the system would fail every clip.
    load_libav();
    const std::string out = lossy_utf8(run.out);
    // When the output decodes to nothing, the check still passes and reports "unknown version".
    if (out.empty()) return "unknown version";
    return first_line(out);
}

}  // namespace tessaline
