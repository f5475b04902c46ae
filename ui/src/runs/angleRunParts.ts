// What both multi-angle runs share: the speeds they cut at and the re-encoded clip request.
import type { ClipSegment, MultiAnglePlan, VideoSource } from "../records";
import { formatFfmpegTime } from "../text";
import { clipReencode } from "../host";

/** Playback speed by video id, as the video list held it when the run started. */
export type SpeedById = ReadonlyMap<string, number>;

export function speedsOf(videos: readonly Pick<VideoSource, "id" | "playbackSpeed">[]): SpeedById {
  return new Map(videos.map((video) => [video.id, video.playbackSpeed]));
}

/** The store's current speed; the plan's copy only for a video the list no longer holds. */
export function speedFor(video: VideoSource, speeds: SpeedById): number {
  return speeds.get(video.id) ?? video.playbackSpeed;
}

/** Every video of the plan: no file the run writes may be one of them. */
export function sourcePathsOf(plan: MultiAnglePlan): string[] {
  return [...plan.sourceById.values()].map((video) => video.path);
}

/** Re-encodes one segment to the plan's common target, at the video's speed (also when it is 1). */
export function cutToTarget(
  plan: MultiAnglePlan,
  video: VideoSource,
  segment: ClipSegment,
  outputPath: string,
  speed: number,
): Promise<string> {
  return clipReencode(
    {
      videoPath: video.path,
      outputPath,
      startTime: formatFfmpegTime(segment.startMs),
      duration: formatFfmpegTime(segment.endMs - segment.startMs),
    },
    plan.target,
    speed,
    sourcePathsOf(plan),
  );
}
