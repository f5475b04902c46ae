#include "commands/video/ffmpeg_probe.h"

#include <system_error>
#include <vector>

#include "base/command_error.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/utf8.h"
#include "commands/files/file_system.h"
#include "commands/video/ffmpeg_numbers.h"
#include "commands/video/ffmpeg_probe_json.h"

namespace tessaline {

namespace {

void require_video_exists(const std::string& video_path) {
    if (!path_exists(video_path)) throw CommandError(step_failed("视频文件不存在", path_for_display(video_path)));
}

// Runs ffprobe and gives its decoded standard output, or throws the texts
// shared by every probe.
std::string run_ffprobe(const std::string& ffprobe, std::vector<std::string> args) {
    ProcessOutput run;
    try {
        run = run_process(ffprobe, args);
    } catch (const std::system_error& error) {
        throw CommandError(system_step_failed("ffprobe 执行失败", error));
    }
    if (!run.succeeded()) throw CommandError(step_failed("ffprobe 错误", lossy_utf8(run.err)));
    return lossy_utf8(run.out);
}

}  // namespace

ProbeResult probe_video(const std::string& ffprobe, const std::string& video_path) {
    require_video_exists(video_path);
    const std::string out = run_ffprobe(
        ffprobe, {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", tool_file_arg(video_path)});
    return probe_result_from_json(out);
}

double video_duration_ms(const std::string& ffprobe, const std::string& video_path) {
    require_video_exists(video_path);
    const std::string out = run_ffprobe(
        ffprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", tool_file_arg(video_path)});
    const std::string_view trimmed = trim_unicode_space(out);
    const auto seconds = parse_f64(trimmed);
    if (!seconds) throw CommandError("无法解析视频时长: '" + std::string(trimmed) + "'");
    return *seconds * 1000.0;
}

}  // namespace tessaline
