// Clip planning for one video: which marks it keeps, and the time range cut around each.
import { lazyList } from "../readOnlyList";
import {
  endpointKey,
  type ClipSegment,
  type DotRecord,
  type KeptMarks,
  type Runs,
  type SegmentList,
  type SegmentRuns,
  type VideoSource,
} from "../records";

export function clampValue(x: number, low: number, high: number): number {
  return Math.max(low, Math.min(high, x));
}

/** A copy with its own id list. */
export function cloneSegment(segment: ClipSegment): ClipSegment {
  return { ...segment, sourceDotIds: [...segment.sourceDotIds] };
}

/** Whether the mark passes the video's action and device selections. */
export function passesSelections(mark: DotRecord, video: Pick<VideoSource, "selectedActions" | "selectedEndpoints">): boolean {
  const { selectedActions, selectedEndpoints } = video;
  return (
    (selectedActions === null || selectedActions.has(mark.action)) &&
    (selectedEndpoints === null || selectedEndpoints.has(endpointKey(mark)))
  );
}

export function filterMarksForVideo(
  marks: readonly DotRecord[],
  video: Pick<VideoSource, "selectedActions" | "selectedEndpoints">,
): DotRecord[] {
  return marks.filter((mark) => passesSelections(mark, video));
}

/** The marks the video keeps, without a copy when it deselects nothing (the list itself). */
export function keptMarks(marks: readonly DotRecord[], video: Pick<VideoSource, "selectedActions" | "selectedEndpoints">): KeptMarks {
  if (video.selectedActions === null && video.selectedEndpoints === null) return { marks, positions: null };
  const kept: DotRecord[] = [];
  const positions = new Int32Array(marks.length);
  marks.forEach((mark, position) => {
    if (!passesSelections(mark, video)) return;
    positions[kept.length] = position;
    kept.push(mark);
  });
  return { marks: kept, positions: positions.subarray(0, kept.length) };
}

const NO_RUNS: Runs = { count: 0, firstMark: new Int32Array(1), startMs: new Float64Array(0), endMs: new Float64Array(0) };

/**
 * The merge pass over ranges in start order. Touching or overlapping ranges of one action join
 * a run; overlapping ranges of different actions split the overlap in the middle. Each range is
 * read once, so the pass stays linear however many ranges merge into one.
 */
function mergeRuns(starts: Float64Array, ends: Float64Array, actionOf: (index: number) => string): Runs {
  const length = starts.length;
  if (length === 0) return NO_RUNS;
  const firstMark = new Int32Array(length + 1);
  const runStarts = new Float64Array(length);
  const runEnds = new Float64Array(length);
  let count = 0;
  let first = 0;
  let startMs = starts[0]!;
  let endMs = ends[0]!;
  const close = (next: number) => {
    firstMark[count] = first;
    runStarts[count] = startMs;
    runEnds[count] = endMs;
    count++;
    first = next;
  };
  for (let next = 1; next < length; next++) {
    const nextStart = starts[next]!;
    const touches = endMs >= nextStart;
    if (touches && actionOf(next) === actionOf(first)) {
      endMs = ends[next]!;
      continue;
    }
    let splitMs = nextStart;
    if (touches) {
      // With fractional times the rounded-down half can fall before the start of a segment
      // that an earlier split already moved; never let the split point go back past it.
      splitMs = Math.max(startMs, nextStart + Math.floor((endMs - nextStart) / 2));
      endMs = splitMs;
    }
    close(next);
    startMs = splitMs;
    endMs = ends[next]!;
  }
  close(length);
  firstMark[count] = length;
  return { count, firstMark, startMs: runStarts.subarray(0, count), endMs: runEnds.subarray(0, count) };
}

/**
 * Merges overlapping or touching segments of one action; splits overlapping segments of
 * different actions at the middle of the overlap. Segments of zero length stay.
 */
export function mergeOverlappingSegments(segments: readonly ClipSegment[]): ClipSegment[] {
  // Array.prototype.sort is stable: equal starts keep their (file) order.
  const sorted = [...segments].sort((a, b) => a.startMs - b.startMs);
  const runs = mergeRuns(
    Float64Array.from(sorted, (segment) => segment.startMs),
    Float64Array.from(sorted, (segment) => segment.endMs),
    (index) => sorted[index]!.actionType,
  );
  return Array.from({ length: runs.count }, (_, r) => {
    const run = sorted.slice(runs.firstMark[r]!, runs.firstMark[r + 1]!);
    return {
      ...run[0]!,
      startMs: runs.startMs[r]!,
      endMs: runs.endMs[r]!,
      sourceDotIds: run.flatMap((segment) => segment.sourceDotIds),
      actionCount: run.reduce((sum, segment) => sum + segment.actionCount, 0),
    };
  });
}

/**
 * The merge pass over a video's kept marks, in start order. Marks come in time order, so the
 * runs read one after another give the marks in the order of the marks.
 */
export function planRuns(marks: readonly DotRecord[], durationMs: number | null, preSeconds: number, postSeconds: number): SegmentRuns {
  if (durationMs === null || durationMs <= 0) return { ordered: [], order: null, ...NO_RUNS };
  const pre = preSeconds * 1000;
  const post = postSeconds * 1000;
  const rangesOf = (ordered: readonly DotRecord[]) => {
    const starts = new Float64Array(ordered.length);
    const ends = new Float64Array(ordered.length);
    let inOrder = true;
    for (let i = 0; i < ordered.length; i++) {
      const time = ordered[i]!.recordingTimeMs;
      starts[i] = clampValue(time - pre, 0, durationMs);
      ends[i] = clampValue(time + post, 0, durationMs);
      if (i > 0 && starts[i - 1]! > starts[i]!) inOrder = false;
    }
    return { starts, ends, inOrder };
  };
  let ordered = marks;
  let order: Int32Array | null = null;
  let ranges = rangesOf(marks);
  // Marks in time order start in order; others are put in start order first, stably.
  if (!ranges.inOrder) {
    const startOf = ranges.starts;
    order = Int32Array.from(Array.from(marks.keys()).sort((a, b) => startOf[a]! - startOf[b]!));
    ordered = Array.from(order, (position) => marks[position]!);
    ranges = rangesOf(ordered);
  }
  const { starts, ends } = ranges;
  return { ordered, order, ...mergeRuns(starts, ends, (index) => ordered[index]!.action) };
}

/** The segment records of a plan, each made when first read, each with its own id list. */
export function segmentsOf(runs: SegmentRuns, videoId: string): SegmentList {
  const { ordered, firstMark, startMs, endMs } = runs;
  return lazyList(runs.count, (r) => {
    const first = firstMark[r]!;
    const sourceDotIds = new Array<number>(firstMark[r + 1]! - first);
    for (let i = 0; i < sourceDotIds.length; i++) sourceDotIds[i] = ordered[first + i]!.id;
    const mark = ordered[first]!;
    return {
      sourceVideoId: videoId,
      sourceDotIds,
      actionType: mark.action,
      startMs: startMs[r]!,
      endMs: endMs[r]!,
      dotTimeMs: mark.recordingTimeMs,
      actionCount: sourceDotIds.length,
    };
  });
}

/** The video's segments, in start order (see `planRuns`). */
export function planSegments(
  marks: readonly DotRecord[],
  durationMs: number | null,
  preSeconds: number,
  postSeconds: number,
  videoId: string,
): SegmentList {
  return segmentsOf(planRuns(marks, durationMs, preSeconds, postSeconds), videoId);
}
