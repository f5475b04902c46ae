// Clip planning for one video: which marks it keeps, and the time range cut around each.
import { endpointKey, type ClipSegment, type DotRecord, type VideoSource } from "../records";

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
export function marksKeptBy(
  marks: readonly DotRecord[],
  video: Pick<VideoSource, "selectedActions" | "selectedEndpoints">,
): readonly DotRecord[] {
  if (video.selectedActions === null && video.selectedEndpoints === null) return marks;
  return filterMarksForVideo(marks, video);
}

/** Ranges in start order, read by position; a merge pass joins runs of neighbouring ranges. */
interface RangeList {
  readonly length: number;
  startOf(index: number): number;
  endOf(index: number): number;
  actionOf(index: number): string;
}

/**
 * The merge pass: calls `emit` for each run of ranges first to last that become one segment,
 * with the segment's start and end. Touching or overlapping ranges of one action join the run;
 * overlapping ranges of different actions split the overlap in the middle. Each range is read
 * once, so the pass stays linear however many ranges merge into one.
 */
function mergeRuns(ranges: RangeList, emit: (first: number, last: number, startMs: number, endMs: number) => void): void {
  if (ranges.length === 0) return;
  let first = 0;
  let startMs = ranges.startOf(0);
  let endMs = ranges.endOf(0);
  for (let next = 1; next < ranges.length; next++) {
    const nextStart = ranges.startOf(next);
    const touches = endMs >= nextStart;
    if (touches && ranges.actionOf(next) === ranges.actionOf(first)) {
      endMs = ranges.endOf(next);
      continue;
    }
    let splitMs = nextStart;
    if (touches) {
      // With fractional times the rounded-down half can fall before the start of a segment
      // that an earlier split already moved; never let the split point go back past it.
      splitMs = Math.max(startMs, nextStart + Math.floor((endMs - nextStart) / 2));
      endMs = splitMs;
    }
    emit(first, next - 1, startMs, endMs);
    first = next;
    startMs = splitMs;
    endMs = ranges.endOf(next);
  }
  emit(first, ranges.length - 1, startMs, endMs);
}

/**
 * Merges overlapping or touching segments of one action; splits overlapping segments of
 * different actions at the middle of the overlap. Segments of zero length stay.
 */
export function mergeOverlappingSegments(segments: readonly ClipSegment[]): ClipSegment[] {
  // Array.prototype.sort is stable: equal starts keep their (file) order.
  const sorted = [...segments].sort((a, b) => a.startMs - b.startMs);
  const out: ClipSegment[] = [];
  const ranges: RangeList = {
    length: sorted.length,
    startOf: (i) => sorted[i]!.startMs,
    endOf: (i) => sorted[i]!.endMs,
    actionOf: (i) => sorted[i]!.actionType,
  };
  mergeRuns(ranges, (first, last, startMs, endMs) => {
    const run = sorted.slice(first, last + 1);
    out.push({
      ...sorted[first]!,
      startMs,
      endMs,
      sourceDotIds: run.flatMap((segment) => segment.sourceDotIds),
      actionCount: run.reduce((sum, segment) => sum + segment.actionCount, 0),
    });
  });
  return out;
}

/**
 * The video's segments, in start order. Marks come in time order, so the segments' id lists
 * read one after another give the marks' ids in the order of the marks.
 */
export function planSegments(
  marks: readonly DotRecord[],
  durationMs: number | null,
  preSeconds: number,
  postSeconds: number,
  videoId: string,
): ClipSegment[] {
  if (marks.length === 0 || durationMs === null || durationMs <= 0) return [];
  const pre = preSeconds * 1000;
  const post = postSeconds * 1000;
  const startOf = (mark: DotRecord) => clampValue(mark.recordingTimeMs - pre, 0, durationMs);
  // Marks in time order start in order; others are put in start order first, stably.
  const ordered = marks.every((mark, i) => i === 0 || startOf(marks[i - 1]!) <= startOf(mark))
    ? marks
    : [...marks].sort((a, b) => startOf(a) - startOf(b));
  const out: ClipSegment[] = [];
  const ranges: RangeList = {
    length: ordered.length,
    startOf: (i) => startOf(ordered[i]!),
    endOf: (i) => clampValue(ordered[i]!.recordingTimeMs + post, 0, durationMs),
    actionOf: (i) => ordered[i]!.action,
  };
  // Segments are made only for whole runs, each with an id list of its exact length.
  mergeRuns(ranges, (first, last, startMs, endMs) => {
    const sourceDotIds = new Array<number>(last - first + 1);
    for (let i = first; i <= last; i++) sourceDotIds[i - first] = ordered[i]!.id;
    const mark = ordered[first]!;
    out.push({
      sourceVideoId: videoId,
      sourceDotIds,
      actionType: mark.action,
      startMs,
      endMs,
      dotTimeMs: mark.recordingTimeMs,
      actionCount: sourceDotIds.length,
    });
  });
  return out;
}
