// What each cell of the multi-angle table shows. Only the rows in view are drawn, so each cell
// finds its segment by itself: by a search over the segments' times rather than by a map of
// every mark, which would have to be rebuilt for each change of the plan.
import { passesSelections } from "../../planning";
import type { ClipSegment, DotRecord, MultiAnglePlan, VideoSource } from "../../records";

export type AngleCellContent = { kind: "deselected" } | { kind: "not_cut" } | { kind: "segment"; segment: ClipSegment };

/** The ids that more than one mark carries. */
export function repeatedIds(marks: readonly DotRecord[]): ReadonlySet<number> {
  const seen = new Set<number>();
  const repeated = new Set<number>();
  for (const mark of marks) {
    if (seen.has(mark.id)) repeated.add(mark.id);
    seen.add(mark.id);
  }
  return repeated;
}

/**
 * The segment of a video's own plan that holds a mark the video keeps, when no other mark has
 * its id. The plan's segments follow the kept marks in order, so their first marks' times
 * (`dotTimeMs`) ascend: the mark's segment is the last one that starts at or before it, or one
 * just before that which starts at the same time.
 */
function segmentHolding(segments: readonly ClipSegment[], mark: DotRecord): ClipSegment | undefined {
  const time = mark.recordingTimeMs;
  let low = 0;
  let high = segments.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (segments[middle]!.dotTimeMs <= time) low = middle + 1;
    else high = middle;
  }
  for (let index = low - 1; index >= 0; index--) {
    const segment = segments[index]!;
    if (segment.sourceDotIds.includes(mark.id)) return segment;
    if (segment.dotTimeMs < time) return undefined;
  }
  return undefined;
}

/** For each video, in list order, what its cell shows for a mark. */
export function angleCellReaders(
  plan: MultiAnglePlan,
  videos: readonly VideoSource[],
  repeated: ReadonlySet<number>,
): Array<(mark: DotRecord) => AngleCellContent> {
  return videos.map((video) => {
    const segments = plan.segmentsByVideo.get(video.id) ?? [];
    return (mark) => {
      if (!passesSelections(mark, video)) return { kind: "deselected" };
      // A shared id is shown with the first segment that holds it, wherever its mark lies.
      const segment = repeated.has(mark.id) ? segments.find((s) => s.sourceDotIds.includes(mark.id)) : segmentHolding(segments, mark);
      return segment === undefined ? { kind: "not_cut" } : { kind: "segment", segment };
    };
  });
}
