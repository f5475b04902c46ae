// Planning across camera angles. The first video is the baseline every clip is re-encoded to.
import type {
  ClipSegment,
  DotRecord,
  MultiAnglePlan,
  NormalizeTarget,
  PlanWarning,
  VideoSource,
} from "../records";
import { filterMarksForVideo, planSegments } from "./segments";

type FormatFields = Pick<
  VideoSource,
  | "width"
  | "height"
  | "avgFpsNum"
  | "avgFpsDen"
  | "rFpsNum"
  | "rFpsDen"
  | "vCodec"
  | "pixFmt"
  | "sar"
  | "rotation"
  | "hasAudio"
  | "aCodec"
  | "aSampleRate"
  | "aChannels"
>;

function durationOf(video: Pick<VideoSource, "durationMs">): number {
  return video.durationMs ?? 0;
}

/** Numerator and denominator of the video's frame rate, each falling back by itself. */
function frameRateParts(video: FormatFields): [number, number] {
  const num = video.avgFpsNum !== 0 ? video.avgFpsNum : video.rFpsNum;
  const den = video.avgFpsDen !== 0 ? video.avgFpsDen : video.rFpsDen !== 0 ? video.rFpsDen : 1;
  return [num, den];
}

export function deriveTarget(videos: readonly FormatFields[]): NormalizeTarget {
  const baseline = videos[0];
  if (baseline === undefined) throw new Error("deriveTarget needs at least one video");
  const [fpsNum, fpsDen] = frameRateParts(baseline);
  const someWithAudio = videos.some((v) => v.hasAudio);
  const someWithout = videos.some((v) => !v.hasAudio);
  return {
    width: baseline.width,
    height: baseline.height,
    fpsNum,
    fpsDen,
    ensureAudio: someWithAudio && someWithout,
  };
}

/** Two decimals; toFixed rounds an exact half upward. */
function fpsText(fps: number): string {
  return fps.toFixed(2);
}

export function specMismatchReasons(video: FormatFields, target: NormalizeTarget): string[] {
  const reasons: string[] = [];
  if (video.width !== target.width || video.height !== target.height) {
    reasons.push(`分辨率 ${video.width}×${video.height} ≠ ${target.width}×${target.height}`);
  }
  if (video.sar !== "1:1" && video.sar !== "") reasons.push(`SAR ${video.sar}`);
  if (video.rotation !== 0) reasons.push(`rotation ${video.rotation}`);
  const [num, den] = frameRateParts(video);
  const fps = num / den;
  const targetFps = target.fpsNum / target.fpsDen;
  if (Math.abs(fps - targetFps) > 0.5) {
    reasons.push(`帧率 ${fpsText(fps)}fps ≠ ${fpsText(targetFps)}fps`);
  }
  if (video.vCodec !== "h264" || video.pixFmt !== "yuv420p") {
    reasons.push(`编码 ${video.vCodec}/${video.pixFmt} ≠ h264/yuv420p`);
  }
  if (target.ensureAudio && !video.hasAudio) reasons.push("缺音轨");
  if (video.hasAudio) {
    if (video.aCodec !== "aac") reasons.push(`音频编码 ${video.aCodec ?? "?"}`);
    if (video.aSampleRate !== 48000) reasons.push(`采样率 ${video.aSampleRate ?? "?"}`);
    if (video.aChannels !== 2) reasons.push(`声道 ${video.aChannels ?? "?"}`);
  }
  return reasons;
}

/** Ids of the marks that pass the selections of every video; empty below two videos. */
export function commonMarkIds(videos: readonly VideoSource[], marks: readonly DotRecord[]): Set<number> {
  if (videos.length < 2) return new Set();
  const idsOf = (video: VideoSource) => new Set(filterMarksForVideo(marks, video).map((m) => m.id));
  let common = idsOf(videos[0]!);
  for (const video of videos.slice(1)) {
    if (common.size === 0) break;
    const ids = idsOf(video);
    common = new Set([...common].filter((id) => ids.has(id)));
  }
  return common;
}

export function hasCommonMarks(videos: readonly VideoSource[], marks: readonly DotRecord[]): boolean {
  return commonMarkIds(videos, marks).size > 0;
}

function warningsFor(
  video: VideoSource,
  target: NormalizeTarget,
  kept: readonly DotRecord[],
  own: readonly ClipSegment[],
): PlanWarning[] {
  const warnings: PlanWarning[] = [];
  const reasons = specMismatchReasons(video, target);
  if (reasons.length > 0) warnings.push({ kind: "spec_mismatch", videoId: video.id, reasons });
  if (target.ensureAudio && !video.hasAudio) warnings.push({ kind: "silent_audio_padding", videoId: video.id });
  for (const mark of kept) {
    if (mark.recordingTimeMs > durationOf(video)) {
      warnings.push({ kind: "dot_out_of_range", videoId: video.id, dotId: mark.id });
    }
  }
  for (const segment of own) {
    if (segment.endMs - segment.startMs <= 0) {
      warnings.push({ kind: "zero_length_segment", videoId: video.id, dotId: segment.sourceDotIds[0]! });
    }
  }
  return warnings;
}

/** A1 B1 A2 B2 …: per shared mark, each angle's clip in list order, each clip at most once. */
function interleave(videos: readonly VideoSource[], common: readonly DotRecord[]): ClipSegment[] {
  const indexes = videos.map((video) => {
    const bySourceId = new Map<number, ClipSegment>();
    for (const segment of planSegments(common, video.durationMs, video.preSeconds, video.postSeconds, video.id)) {
      for (const id of segment.sourceDotIds) bySourceId.set(id, segment);
    }
    return bySourceId;
  });
  const taken = videos.map(() => new Set<ClipSegment>());
  const out: ClipSegment[] = [];
  for (const mark of common) {
    videos.forEach((video, v) => {
      if (mark.recordingTimeMs > durationOf(video)) return;
      const segment = indexes[v]!.get(mark.id);
      if (segment === undefined || taken[v]!.has(segment)) return;
      if (segment.endMs - segment.startMs <= 0) return;
      out.push(segment);
      taken[v]!.add(segment);
    });
  }
  return out;
}

export function buildMultiAnglePlan(videos: readonly VideoSource[], marks: readonly DotRecord[]): MultiAnglePlan {
  const target = deriveTarget(videos);
  const sourceById = new Map(videos.map((v) => [v.id, v] as const));
  const segmentsByVideo = new Map<string, ClipSegment[]>();
  const warnings: PlanWarning[] = [];
  for (const video of videos) {
    const kept = filterMarksForVideo(marks, video);
    const own = planSegments(kept, video.durationMs, video.preSeconds, video.postSeconds, video.id);
    segmentsByVideo.set(video.id, own);
    warnings.push(...warningsFor(video, target, kept, own));
  }
  const commonIds = commonMarkIds(videos, marks);
  const segments = commonIds.size === 0 ? [] : interleave(videos, marks.filter((m) => commonIds.has(m.id)));
  return { target, sourceById, segments, segmentsByVideo, warnings };
}
