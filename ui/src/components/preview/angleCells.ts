// What each cell of the multi-angle table shows. Only the rows in view are drawn, so each cell
// finds its segment by itself, from the runs each angle's plan carries rather than a search
// through the angle's list, whatever the marks' ids (`segmentHolders`).
import { passesSelections, segmentHolders } from "../../planning";
import type { ClipSegment, DotRecord, MultiAnglePlan, VideoSource } from "../../records";

export type AngleCellContent = { kind: "deselected" } | { kind: "not_cut" } | { kind: "segment"; segment: ClipSegment };

/**
 * For each video, in list order, what its cell shows for the mark at a position of `marks`, the
 * marks the plan was made from. `firstOfIds` is `firstMarksOfIds(marks)`.
 */
export function angleCellReaders(
  plan: MultiAnglePlan,
  videos: readonly VideoSource[],
  marks: readonly DotRecord[],
  firstOfIds: Int32Array | null,
): Array<(position: number) => AngleCellContent> {
  return videos.map((video) => {
    const angle = plan.anglesByVideo.get(video.id);
    const holderOf = angle === undefined ? () => undefined : segmentHolders(angle, marks, firstOfIds);
    return (position) => {
      if (!passesSelections(marks[position]!, video)) return { kind: "deselected" };
      // A repeated id is shown with the first segment that holds it, wherever its mark lies.
      const segment = holderOf(position);
      return segment === undefined ? { kind: "not_cut" } : { kind: "segment", segment };
    };
  });
}
