// What each cell of the multi-angle table shows, found by mark id rather than by searching.
import { passesSelections } from "../../planning";
import type { ClipSegment, DotRecord, MultiAnglePlan, VideoSource } from "../../records";

export type AngleCellContent = { kind: "deselected" } | { kind: "not_cut" } | { kind: "segment"; segment: ClipSegment };

/** Each mark id under the first of the segments whose id list holds it. */
export function firstSegmentByMarkId(segments: readonly ClipSegment[]): Map<number, ClipSegment> {
  const byId = new Map<number, ClipSegment>();
  for (const segment of segments) {
    for (const id of segment.sourceDotIds) if (!byId.has(id)) byId.set(id, segment);
  }
  return byId;
}

/** For each video, in list order, what its cell shows for a mark. */
export function angleCellReaders(plan: MultiAnglePlan, videos: readonly VideoSource[]): Array<(mark: DotRecord) => AngleCellContent> {
  return videos.map((video) => {
    const byId = firstSegmentByMarkId(plan.segmentsByVideo.get(video.id) ?? []);
    return (mark) => {
      if (!passesSelections(mark, video)) return { kind: "deselected" };
      const segment = byId.get(mark.id);
      return segment === undefined ? { kind: "not_cut" } : { kind: "segment", segment };
    };
  });
}
