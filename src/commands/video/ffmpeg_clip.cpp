/*
 * Cuts clips with FFmpeg and checks the result. clip_v2_with validates the source, output and
 * speed, then either hands plain cuts to clip_with or builds a re-encode plan from the probe's
 * facts. clip_with builds a stream-copy plan when the source can be probed. Both end in
 * run_and_verify_output, which has FFmpeg write into a PendingOutput and puts the file in place
 * only after it checks as video showing the planned span.
 */
#include "commands/video/ffmpeg_clip.h"

#include <system_error>
#include <utility>

#include "base/command_error.h"
#include "base/json_text.h"
#include "base/path_arguments.h"
#include "base/process.h"
#include "commands/files/file_system.h"
#include "commands/video/clip_source.h"
#include "commands/video/ffmpeg_clip_args.h"
#include "commands/video/ffmpeg_numbers.h"
#include "commands/video/ffmpeg_output.h"
#include "commands/video/ffmpeg_probe.h"
#include "commands/video/media_check.h"
#include "commands/video/video_texts.h"

namespace tessaline {

std::string run_and_verify_output(const ToolPaths& tools, std::vector<std::string> args, const std::string& output_path,
                                  std::optional<PlannedPicture> planned) {
    // The pending output is created before FFmpeg starts; its descriptor is passed to the child,
    // and ffmpeg_line appends the output argument for it.
    PendingOutput output(output_path);
    const int passed[] = {output.fd()};
    ProcessOutput run;
    try {
        run = run_process(tools.ffmpeg, ffmpeg_line(std::move(args), output), passed);
    } catch (const std::system_error& error) {
        throw CommandError(system_step_failed("FFmpeg 执行失败", error));
    }
    put_in_place(output, run, "FFmpeg 剪辑失败", planned);
    return output_path;
}

namespace {

// Where an MPEG-TS source's picture is read from for a clip starting at
// `start_time` (copy_seek_point); none for other containers, whose index
// finds the keyframe, so only MPEG-TS is opened here to look for it.
std::optional<double> keyframe_seek(const SourceFacts& facts, const std::string& video_path,
                                    const std::string& start_time) {
    const auto start = parse_time_seconds(start_time);
    // Only MPEG-TS gets a separate keyframe seek; every other container, or an unreadable start,
    // gives none.
    if (!start || facts.container != "mpegts") return std::nullopt;
    return copy_seek_point(video_path, *start);
}

}  // namespace

std::string clip_with(const ToolPaths& tools, const std::string& video_path, const std::string& output_path,
                      const std::string& start_time, const std::string& duration) {
    // A missing video is left to FFmpeg, which says why in its log.
    refuse_irregular_video(video_path);
    refuse_same_file(video_path, output_path, kOutputIsSourceText);
    std::optional<CopyPlan> plan;
    std::optional<PlannedPicture> planned;
    // Without facts there is no plan and no planned span: the arguments fall back to a plain "-c
    // copy", and the output is checked only as video.
    if (const auto facts = facts_for_copy(tools.ffprobe, video_path)) {
        refuse_span_after_picture(*facts, start_time, duration, std::nullopt);
        plan = copy_plan(*facts, output_path, start_time, duration);
        // copy_plan does not set the seek point, so it is filled in afterwards.
        plan->picture_seek = keyframe_seek(*facts, video_path, start_time);
        planned = planned_picture(*facts, start_time, duration, std::nullopt);
    }
    return run_and_verify_output(tools, copy_clip_args(video_path, start_time, duration, plan), output_path, planned);
}

std::string clip_v2_with(const ToolPaths& tools, const std::string& video_path, const std::string& output_path,
                         const std::string& start_time, const std::string& duration,
                         const std::optional<NormalizeTarget>& target, std::optional<double> playback_speed) {
    // Unlike clip_with, a missing source is refused here, before FFmpeg is run.
    if (!path_exists(video_path)) throw CommandError(step_failed("视频文件不存在", path_for_display(video_path)));
    refuse_irregular_video(video_path);
    // A speed within 0.000001 of 1 counts as no change, so speed 1 with no target takes the copy
    // path; a speed outside 0.05 to 20 throws.
    const std::optional<double> speed_change = checked_speed_change(playback_speed);
    refuse_same_file(video_path, output_path, kOutputIsSourceText);
    if (!speed_change && !target) return clip_with(tools, video_path, output_path, start_time, duration);

    // The re-encode needs the probe's facts, so a failed probe stops the command.
    const SourceFacts facts = facts_for_reencode(tools.ffprobe, video_path);
    refuse_span_after_picture(facts, start_time, duration, speed_change);
    // The fields are given by position and must follow ReencodePlan's declaration order.
    const ReencodePlan plan{target,
                            speed_change,
                            facts.probe.hasAudio,
                            source_frame_rate(facts.probe),
                            facts.sound_track.value_or(0),
                            has_odd_size(facts.probe),
                            facts.picture,
                            held_frame_lead(video_path, start_time),
                            keyframe_seek(facts, video_path, start_time)};
    // The planned span is measured at the changed speed, so the output is checked against the
    // span's length in the clip as played.
    return run_and_verify_output(tools, reencode_args(video_path, start_time, duration, plan), output_path,
                                 planned_picture(facts, start_time, duration, speed_change));
}

}  // namespace tessaline
