// Planning across camera angles. The first video is the baseline every clip is re-encoded to.
import { emptyList, ReadOnlyList } from "../readOnlyList";
import type {
  AnglePlan,
  DotRecord,
  KeptMarks,
  MultiAnglePlan,
  NormalizeTarget,
  PlanWarning,
  SegmentList,
  SegmentRuns,
  VideoSource,
} from "../records";
import { keptMarks, passesSelections, planRuns, segmentsOf } from "./segments";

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

/** The width of one stored pixel over its height: "a:b" with both parts positive, else square. */
function pixelAspect(sar: string): number {
  const match = /^(\d+):(\d+)$/.exec(sar);
  const num = Number(match?.[1] ?? 0);
  const den = Number(match?.[2] ?? 0);
  return num > 0 && den > 0 ? num / den : 1;
}

/** The nearest even number, a half rounded up: H.264 in 4:2:0 takes only even sizes. */
function evenSize(value: number): number {
  return 2 * Math.round(value / 2);
}

/** The picture as players show it: the stored width stretched by the pixel aspect, then turned by the rotation. */
function shownSize(video: FormatFields): [number, number] {
  const width = video.width * pixelAspect(video.sar);
  return Math.abs(video.rotation % 180) === 90 ? [video.height, width] : [width, video.height];
}

export function deriveTarget(videos: readonly FormatFields[]): NormalizeTarget {
  const baseline = videos[0];
  if (baseline === undefined) throw new Error("deriveTarget needs at least one video");
  const [fpsNum, fpsDen] = frameRateParts(baseline);
  const [width, height] = shownSize(baseline);
  const someWithAudio = videos.some((v) => v.hasAudio);
  const someWithout = videos.some((v) => !v.hasAudio);
  return {
    width: evenSize(width),
    height: evenSize(height),
    fpsNum,
    fpsDen,
    ensureAudio: someWithAudio && someWithout,
  };
}

/** Two decimals; toFixed rounds an exact half upward. */
function fpsText(fps: number): string {
  return fps.toFixed(2);
}

/**
 * How the video differs from the target. The target's size is the baseline's as shown (turned,
 * pixels made square, even), so the baseline is never compared with it: it has no size of its own
 * to differ from, and its rotation or SAR says why the size changes.
 */
export function specMismatchReasons(video: FormatFields, target: NormalizeTarget, role: "baseline" | "angle" = "angle"): string[] {
  const reasons: string[] = [];
  if (role === "angle" && (video.width !== target.width || video.height !== target.height)) {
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

/** The ids that every list holds; a list of all marks narrows nothing and is skipped. */
function idsInEveryList(keptByVideo: readonly (readonly DotRecord[])[], markCount: number): Set<number> {
  const narrowing = keptByVideo.filter((kept) => kept.length < markCount);
  let common = new Set((narrowing[0] ?? keptByVideo[0]!).map((m) => m.id));
  for (const kept of narrowing.slice(1)) {
    if (common.size === 0) break;
    const ids = new Set(kept.map((m) => m.id));
    common = new Set([...common].filter((id) => ids.has(id)));
  }
  return common;
}

/** Ids of the marks that pass the selections of every video; empty below two videos. */
export function commonMarkIds(videos: readonly VideoSource[], marks: readonly DotRecord[]): Set<number> {
  if (videos.length < 2) return new Set();
  return idsInEveryList(
    videos.map((video) => keptMarks(marks, video).marks),
    marks.length,
  );
}

export function hasCommonMarks(videos: readonly VideoSource[], marks: readonly DotRecord[]): boolean {
  if (videos.length < 2) return false;
  // Usually some mark passes every video by itself; only marks that share an id need the sets.
  if (marks.some((mark) => videos.every((video) => passesSelections(mark, video)))) return true;
  return commonMarkIds(videos, marks).size > 0;
}

/** The marks, in their order, whose id every video keeps. */
function sharedMarks(marks: readonly DotRecord[], keptByVideo: readonly (readonly DotRecord[])[]): readonly DotRecord[] {
  if (keptByVideo.every((kept) => kept.length === marks.length)) return marks;
  const ids = idsInEveryList(keptByVideo, marks.length);
  return ids.size === 0 ? [] : marks.filter((mark) => ids.has(mark.id));
}

function sameMarks(a: readonly DotRecord[], b: readonly DotRecord[]): boolean {
  return a === b || (a.length === b.length && a.every((mark, i) => mark === b[i]));
}

function warningsFor(
  video: VideoSource,
  role: "baseline" | "angle",
  target: NormalizeTarget,
  kept: readonly DotRecord[],
  own: SegmentRuns,
): PlanWarning[] {
  const warnings: PlanWarning[] = [];
  const reasons = specMismatchReasons(video, target, role);
  if (reasons.length > 0) warnings.push({ kind: "spec_mismatch", videoId: video.id, reasons });
  if (target.ensureAudio && !video.hasAudio) warnings.push({ kind: "silent_audio_padding", videoId: video.id });
  for (const mark of kept) {
    if (mark.recordingTimeMs > durationOf(video)) {
      warnings.push({ kind: "dot_out_of_range", videoId: video.id, dotId: mark.id });
    }
  }
  for (let r = 0; r < own.count; r++) {
    if (own.endMs[r]! - own.startMs[r]! <= 0) {
      warnings.push({ kind: "zero_length_segment", videoId: video.id, dotId: own.ordered[own.firstMark[r]!]!.id });
    }
  }
  return warnings;
}

/**
 * For each shared mark, the position of the last shared mark with the same id (an id leads to
 * the segment of the last mark that carries it); null when no id repeats.
 */
function lastPositionOfIds(shared: readonly DotRecord[]): Int32Array | null {
  // Ascending ids cannot repeat, and marker files usually number their marks in time order.
  if (shared.every((mark, i) => i === 0 || shared[i - 1]!.id < mark.id)) return null;
  const lastById = new Map<number, number>();
  shared.forEach((mark, position) => lastById.set(mark.id, position));
  return Int32Array.from(shared, (mark) => lastById.get(mark.id)!);
}

/**
 * For each shared mark, the index of the plan's segment that the angle takes for it (-1 for
 * none). The plan was made over the shared marks, so its runs in order follow the marks; with
 * repeated ids a mark leads to the segment of the last mark that carries its id.
 */
function segmentIndexByPosition(plan: SegmentRuns, markCount: number, lastPosition: Int32Array | null): Int32Array {
  const byPosition = new Int32Array(markCount).fill(-1);
  // A loop rather than fill per run: most runs hold one mark, and a call per run costs more.
  for (let r = 0; r < plan.count; r++) {
    for (let position = plan.firstMark[r]!; position < plan.firstMark[r + 1]!; position++) byPosition[position] = r;
  }
  return lastPosition === null ? byPosition : lastPosition.map((last) => byPosition[last]!);
}

/**
 * A1 B1 A2 B2 …: per shared mark, each angle's clip in list order, each clip at most once.
 * `plans` holds each angle's plan over the shared marks alone, `lists` its segment records.
 */
function interleave(
  videos: readonly VideoSource[],
  shared: readonly DotRecord[],
  plans: readonly SegmentRuns[],
  lists: readonly SegmentList[],
): SegmentList {
  const lastPosition = lastPositionOfIds(shared);
  const segmentOf = plans.map((plan) => segmentIndexByPosition(plan, shared.length, lastPosition));
  const taken = plans.map((plan) => new Uint8Array(plan.count));
  const durations = videos.map(durationOf);
  const angleAt = new Int32Array(shared.length * videos.length);
  const segmentAt = new Int32Array(shared.length * videos.length);
  let count = 0;
  for (let position = 0; position < shared.length; position++) {
    const time = shared[position]!.recordingTimeMs;
    for (let v = 0; v < videos.length; v++) {
      const index = segmentOf[v]![position]!;
      const plan = plans[v]!;
      if (time > durations[v]! || index < 0 || taken[v]![index] === 1) continue;
      if (plan.endMs[index]! - plan.startMs[index]! <= 0) continue;
      angleAt[count] = v;
      segmentAt[count] = index;
      count++;
      taken[v]![index] = 1;
    }
  }
  // The angles' lists keep the records they made, so reading through gives the same record each time.
  return new ReadOnlyList(count, (k) => lists[angleAt[k]!]!.at(segmentAt[k]!)!);
}

/** The multi-angle plan, and whether the videos share a mark (which the output mode needs). */
export function planAngles(videos: readonly VideoSource[], marks: readonly DotRecord[]): { plan: MultiAnglePlan; sharesMarks: boolean } {
  const target = deriveTarget(videos);
  const sourceById = new Map(videos.map((v) => [v.id, v] as const));
  const kept: KeptMarks[] = videos.map((video) => keptMarks(marks, video));
  const keptByVideo = kept.map((k) => k.marks);
  const ownPlans = videos.map((video, v) => planRuns(keptByVideo[v]!, video.durationMs, video.preSeconds, video.postSeconds));
  const angles = ownPlans.map((runs, v): AnglePlan => ({ segments: segmentsOf(runs, videos[v]!.id), marks, kept: kept[v]!, runs }));
  const ownLists = angles.map((angle) => angle.segments);
  const segmentsByVideo = new Map(videos.map((video, v) => [video.id, ownLists[v]!] as const));
  const anglesByVideo = new Map(videos.map((video, v) => [video.id, angles[v]!] as const));
  const warnings = videos.flatMap((video, v) => warningsFor(video, v === 0 ? "baseline" : "angle", target, keptByVideo[v]!, ownPlans[v]!));
  const shared = videos.length < 2 ? [] : sharedMarks(marks, keptByVideo);
  let segments: SegmentList = emptyList;
  if (shared.length > 0) {
    // A video that keeps exactly the shared marks already has its plan over them.
    const plans = videos.map((video, v) =>
      sameMarks(keptByVideo[v]!, shared) ? ownPlans[v]! : planRuns(shared, video.durationMs, video.preSeconds, video.postSeconds),
    );
    const lists = plans.map((plan, v) => (plan === ownPlans[v] ? ownLists[v]! : segmentsOf(plan, videos[v]!.id)));
    segments = interleave(videos, shared, plans, lists);
  }
  return { plan: { target, sourceById, segments, segmentsByVideo, anglesByVideo, warnings }, sharesMarks: shared.length > 0 };
}

export function buildMultiAnglePlan(videos: readonly VideoSource[], marks: readonly DotRecord[]): MultiAnglePlan {
  return planAngles(videos, marks).plan;
}
