/*
 * Runs ffprobe on a source video and turns its output into the facts the clip commands use, or
 * into error texts. Every probe goes through run_ffprobe, which limits demuxers to the
 * source-format whitelist, appends the file argument, and maps a whitelist refusal to
 * UnsupportedSourceError and any other failure to CommandError. probe_source checks the path, runs
 * the JSON probe and remembers the result keyed by the ffprobe path and the file's identity;
 * known_source_facts looks there first. video_duration_ms runs its own one-value probe.
 */
#include "commands/video/ffmpeg_probe.h"

#include <system_error>
#include <vector>

#include "base/json_text.h"
#include "base/path_arguments.h"
#include "base/process.h"
#include "base/utf8.h"
#include "commands/files/file_system.h"
#include "commands/video/ffmpeg_numbers.h"
#include "commands/video/ffmpeg_probe_json.h"
#include "commands/video/source_cache.h"
#include "commands/video/source_formats.h"

namespace tessaline {

namespace {

void require_video_exists(const std::string& video_path) {
    if (!path_exists(video_path)) throw CommandError(step_failed("视频文件不存在", path_for_display(video_path)));
    refuse_irregular_video(video_path);
}

// The demuxer FFmpeg refused because it is not on the format whitelist, as
// its log names it: "[hls @ 0x…] Format not on whitelist '…'".
std::optional<std::string> refused_demuxer(const std::string& log) {
    const auto refusal = log.find(" Format not on whitelist");
    if (refusal == std::string::npos) return std::nullopt;
    // The search runs back from the refusal to the newline before it, so the demuxer is read from
    // the refusal's own line.
    const auto line_end = log.rfind('\n', refusal);
    const std::size_t line = line_end == std::string::npos ? 0 : line_end + 1;
    const auto at = log.find(" @ ", line);
    // A refusal whose line has no "[name @ " prefix gives "" rather than none, so the caller still
    // reports an unsupported format, just without naming a demuxer; an " @ " found past the
    // refusal belongs to a later line.
    if (log[line] != '[' || at == std::string::npos || at > refusal) return "";
    // For "[hls @ 0x1] Format not on whitelist", line is 0 and at is 4, giving "hls".
    return log.substr(line + 1, at - line - 1);
}

// Runs ffprobe on the source and gives its decoded standard output, or
// throws the texts shared by every probe.
std::string run_ffprobe(const std::string& ffprobe, std::vector<std::string> args, const std::string& video_path) {
    // Placed first, so the whitelist comes before the probe's own options and the file.
    args.insert(args.begin(), {"-format_whitelist", kSourceFormats});
    // The file goes last, after every option.
    args.push_back(tool_file_arg(video_path));
    ProcessOutput run;
    try {
        run = run_process(ffprobe, args);
    } catch (const std::system_error& error) {
        // A tool that cannot be started surfaces as std::system_error.
        throw CommandError(system_step_failed("ffprobe 执行失败", error));
    }
    const std::string log = lossy_utf8(run.err);
    if (!run.succeeded()) {
        // The whitelist refusal is checked only for a failed run, so a warning in the log of a
        // successful run is ignored.
        if (const auto demuxer = refused_demuxer(log)) {
            const std::string step = demuxer->empty() ? "不支持的视频格式" : "不支持的视频格式（" + *demuxer + "）";
            throw UnsupportedSourceError(step_failed(step, path_for_display(video_path)));
        }
        throw CommandError(step_failed("ffprobe 错误", log));
    }
    return lossy_utf8(run.out);
}

}  // namespace

void refuse_irregular_video(const std::string& video_path) {
    if (path_exists(video_path) && !is_regular_file(video_path)) {
        throw CommandError(step_failed("视频文件无法读取: " + path_for_display(video_path), kNotRegularFileText));
    }
}

SourceFacts probe_source(const std::string& ffprobe, const std::string& video_path) {
    require_video_exists(video_path);
    // The identity is taken before and after the run; the facts are remembered only when both
    // match.
    const auto before = file_identity(video_path);
    SourceFacts facts = source_facts_from_json(
        run_ffprobe(ffprobe, {"-v", "error", "-print_format", "json", "-show_streams", "-show_format"}, video_path));
    // A file that changed while ffprobe read it may be described by neither
    // its old nor its new bytes.
    if (before && before == file_identity(video_path)) remember_source_facts(ffprobe, *before, facts);
    return facts;
}

SourceFacts known_source_facts(const std::string& ffprobe, const std::string& video_path) {
    if (const auto identity = file_identity(video_path)) {
        // Cached facts skip ffprobe; the cache is keyed by the ffprobe path as well as the file.
        if (auto facts = remembered_source_facts(ffprobe, *identity)) return *std::move(facts);
    }
    return probe_source(ffprobe, video_path);
}

ProbeResult probe_video(const std::string& ffprobe, const std::string& video_path) {
    return probe_source(ffprobe, video_path).probe;
}

double video_duration_ms(const std::string& ffprobe, const std::string& video_path) {
    require_video_exists(video_path);
    const std::string out =
        run_ffprobe(ffprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0"}, video_path);
    // The csv output ends with a newline, which parse_f64 would reject.
    const std::string_view trimmed = trim_unicode_space(out);
    const auto seconds = parse_f64(trimmed);
    // A duration ffprobe cannot give, such as "N/A", fails parse_f64 and lands here with its text.
    if (!seconds) throw CommandError("无法解析视频时长: '" + std::string(trimmed) + "'");
    // An infinite duration stays infinite.
    return *seconds * 1000.0;
}

}  // namespace tessaline
