// Plain records the page works on. They are values: a change makes a changed copy.
import type { ReadOnlyList } from "./readOnlyList";

/** What `ffmpeg_probe` answers for one video. */
export interface ProbeResult {
  durationMs: number | null;
  width: number;
  height: number;
  rFpsNum: number;
  rFpsDen: number;
  avgFpsNum: number;
  avgFpsDen: number;
  vCodec: string;
  vProfile: string;
  pixFmt: string;
  sar: string;
  rotation: number;
  hasAudio: boolean;
  aCodec: string | null;
  aSampleRate: number | null;
  aChannels: number | null;
  aChannelLayout: string | null;
}

/** The format every clip of a multi-angle run is re-encoded to (`ffmpeg_clip_v2`'s `target`). */
export interface NormalizeTarget {
  width: number;
  height: number;
  fpsNum: number;
  fpsDen: number;
  ensureAudio: boolean;
}

/** null selects everything; an empty set selects nothing. */
export type Selection = ReadonlySet<string> | null;

export interface VideoSource extends ProbeResult {
  id: string;
  path: string;
  fileName: string;
  /** null when the probe found no finite duration; the planners count it as 0. */
  durationMs: number | null;
  preSeconds: number;
  postSeconds: number;
  playbackSpeed: number;
  selectedActions: Selection;
  selectedEndpoints: Selection;
}

export const PLAYBACK_SPEEDS = [0.25, 0.5, 1, 2, 4] as const;

export interface DotRecord {
  /** Not necessarily unique: line formats use the time as id. */
  id: number;
  action: string;
  recordingTimeMs: number;
  deviceType?: string;
  endpointId?: string;
  deviceName?: string;
}

export interface MarkerData {
  sportType: string;
  /** Ascending by `recordingTimeMs`; equal times keep their order in the file. */
  dotRecords: DotRecord[];
  totalDots: number;
}

export interface EndpointOption {
  /** The endpoint key of the marks it stands for. */
  endpointId: string;
  deviceType: string;
  deviceName?: string;
}

export interface ClipSegment {
  sourceVideoId: string;
  sourceDotIds: number[];
  actionType: string;
  startMs: number;
  endMs: number;
  dotTimeMs: number;
  actionCount: number;
}

/** A plan's segments, each made when first read (see `readOnlyList.ts`). */
export type SegmentList = ReadOnlyList<ClipSegment>;

export type PlanWarning =
  | { kind: "spec_mismatch"; videoId: string; reasons: string[] }
  | { kind: "silent_audio_padding"; videoId: string }
  | { kind: "dot_out_of_range"; videoId: string; dotId: number }
  | { kind: "zero_length_segment"; videoId: string; dotId: number };

export interface MultiAnglePlan {
  target: NormalizeTarget;
  /** Every video in list order, as it stood when the plan was computed. */
  sourceById: ReadonlyMap<string, VideoSource>;
  /** The interleaved compilation A1 B1 A2 B2 … over the shared marks. */
  segments: SegmentList;
  segmentsByVideo: ReadonlyMap<string, SegmentList>;
  /** Each video's own plan with what it was made from, in list order (the multi-angle table's cells). */
  anglesByVideo: ReadonlyMap<string, AnglePlan>;
  warnings: PlanWarning[];
}

/** The marks a video keeps, in their order, and where each stands in the list they came from. */
export interface KeptMarks {
  readonly marks: readonly DotRecord[];
  /** The position of each kept mark in the full list; null when the video keeps every mark. */
  readonly positions: Int32Array | null;
}

/**
 * Runs of neighbouring ranges that become one segment each: run r takes ranges `first[r]` up
 * to (not including) `first[r + 1]` and is cut from `startMs[r]` to `endMs[r]`.
 */
export interface Runs {
  readonly count: number;
  readonly firstMark: Int32Array;
  readonly startMs: Float64Array;
  readonly endMs: Float64Array;
}

/** A video's plan as numbers: its runs over `ordered`, the marks it was given in start order. */
export interface SegmentRuns extends Runs {
  readonly ordered: readonly DotRecord[];
  /** The position in the given marks of each mark of `ordered`; null when they came in start order. */
  readonly order: Int32Array | null;
}

/**
 * One angle's own plan as numbers beside its segments, so the multi-angle table finds the
 * segment of a cell from the runs rather than by a search through the list.
 */
export interface AnglePlan {
  /** The list `segmentsByVideo` holds for the video: segment r is run r. */
  readonly segments: SegmentList;
  /** Every mark the plan was made from, in their stored order, not only the angle's. */
  readonly marks: readonly DotRecord[];
  /** The marks the angle keeps, and where each stands in `marks`. */
  readonly kept: KeptMarks;
  /** The merge pass over the kept marks. */
  readonly runs: SegmentRuns;
}

/** Something a run that completed could not make, and the command's text why. */
export interface RunProblem {
  /** What failed, as the completion names it ("片段 2", "B 机位片段 1", "高光合集", "B 机位合集"). */
  what: string;
  /** The failure's text, unchanged (a command's rejection, or the page's own reason). */
  reason: string;
}

export interface RunProblems {
  /** The first clip that was not made; null when every clip was. */
  firstClipFailure: RunProblem | null;
  /** Each compilation that was asked for and not made; its clips stay. */
  mergeFailures: readonly RunProblem[];
}

export const NO_RUN_PROBLEMS: RunProblems = { firstClipFailure: null, mergeFailures: [] };

export interface ProgressInfo {
  current: number;
  total: number;
  action: string;
}

export type AppErrorCode = "FFMPEG_NOT_FOUND" | "VIDEO_LOAD_FAILED" | "MARKER_PARSE_FAILED" | "CLIP_FAILED" | "PAGE_RESTARTED";

export interface AppError {
  code: AppErrorCode;
  message: string;
}

export type AppStatus = "idle" | "ready" | "processing" | "completed" | "error";

export type OutputMode = "clips" | "merged" | "both" | "multi_angle_merged";

/** The unit of every device selection: the mark's endpoint id, else its kind, else "unknown". */
export function endpointKey(mark: DotRecord): string {
  if (mark.endpointId !== undefined) return mark.endpointId;
  return `unknown:${mark.deviceType ?? "unknown"}`;
}
