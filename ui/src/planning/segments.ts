// Clip planning for one video: which marks it keeps, and the time range cut around each.
import { endpointKey, type ClipSegment, type DotRecord, type VideoSource } from "../records";

export function clampValue(x: number, low: number, high: number): number {
  return Math.max(low, Math.min(high, x));
}

/** A copy with its own id list, so merging never changes a segment it was given. */
export function cloneSegment(segment: ClipSegment): ClipSegment {
  return { ...segment, sourceDotIds: [...segment.sourceDotIds] };
}

export function filterMarksForVideo(
  marks: readonly DotRecord[],
  video: Pick<VideoSource, "selectedActions" | "selectedEndpoints">,
): DotRecord[] {
  const { selectedActions, selectedEndpoints } = video;
  return marks.filter(
    (mark) =>
      (selectedActions === null || selectedActions.has(mark.action)) &&
      (selectedEndpoints === null || selectedEndpoints.has(endpointKey(mark))),
  );
}

/**
 * Merges overlapping or touching segments of one action; splits overlapping segments of
 * different actions at the middle of the overlap. Segments of zero length stay.
 */
export function mergeOverlappingSegments(segments: readonly ClipSegment[]): ClipSegment[] {
  if (segments.length === 0) return [];
  // Array.prototype.sort is stable: equal starts keep their (file) order.
  const sorted = [...segments].sort((a, b) => a.startMs - b.startMs);
  const out: ClipSegment[] = [];
  let current = cloneSegment(sorted[0]!);
  for (const next of sorted.slice(1)) {
    const touches = current.endMs >= next.startMs;
    if (touches && current.actionType === next.actionType) {
      current = {
        ...current,
        endMs: next.endMs,
        sourceDotIds: [...current.sourceDotIds, ...next.sourceDotIds],
        actionCount: current.actionCount + next.actionCount,
      };
    } else if (touches) {
      // With fractional times the rounded-down half can fall before the start of a segment
      // that an earlier split already moved; never let the split point go back past it.
      const split = Math.max(current.startMs, next.startMs + Math.floor((current.endMs - next.startMs) / 2));
      out.push({ ...current, endMs: split });
      current = { ...cloneSegment(next), startMs: split };
    } else {
      out.push(current);
      current = cloneSegment(next);
    }
  }
  out.push(current);
  return out;
}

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
  const ranges = marks.map(
    (mark): ClipSegment => ({
      sourceVideoId: videoId,
      sourceDotIds: [mark.id],
      actionType: mark.action,
      startMs: clampValue(mark.recordingTimeMs - pre, 0, durationMs),
      endMs: clampValue(mark.recordingTimeMs + post, 0, durationMs),
      dotTimeMs: mark.recordingTimeMs,
      actionCount: 1,
    }),
  );
  return mergeOverlappingSegments(ranges);
}
