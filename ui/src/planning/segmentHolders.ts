// Which segment of an angle's own plan holds a mark, for the multi-angle table. The table shows
// every mark of the file but draws only the rows in view, so each drawn cell must be found
// without a search through the angle's list, whatever the marks' ids: line formats use the
// time as id, so ids may repeat, and a repeated id is shown with the first segment that holds it.
import type { AnglePlan, ClipSegment, DotRecord, SegmentRuns } from "../records";

/** For each mark, the position of the first mark with the same id; null when no id repeats. */
export function firstMarksOfIds(marks: readonly DotRecord[]): Int32Array | null {
  // Ascending ids cannot repeat, and marker files usually number their marks in time order.
  if (marks.every((mark, i) => i === 0 || marks[i - 1]!.id < mark.id)) return null;
  const firstById = new Map<number, number>();
  const first = new Int32Array(marks.length);
  let repeats = false;
  marks.forEach((mark, position) => {
    const earlier = firstById.get(mark.id);
    if (earlier === undefined) firstById.set(mark.id, position);
    else repeats = true;
    first[position] = earlier ?? position;
  });
  return repeats ? first : null;
}

/**
 * For an angle of a multi-angle plan made from `marks`: the first segment of its own list that
 * holds the id of the mark at a position, or undefined when none does. `firstOfIds` is
 * `firstMarksOfIds(marks)`. A look-up searches the runs (logarithmic time); only an angle that
 * deselects marks while ids repeat needs one pass over its kept marks first, after which each
 * look-up takes constant time.
 */
export function segmentHolders(
  angle: AnglePlan,
  marks: readonly DotRecord[],
  firstOfIds: Int32Array | null,
): (position: number) => ClipSegment | undefined {
  // Positions are read against the angle's kept marks: other marks would give other segments.
  if (angle.marks !== marks) throw new Error("segmentHolders: the angle was planned from other marks");
  const { segments: list, runs, kept } = angle;
  if (runs.order === null && (firstOfIds === null || kept.positions === null)) {
    // The first mark of the id is the mark itself, or the angle keeps every mark; the kept marks
    // are in the order of the marks, so that mark's place among them is found by a search.
    return (position) => {
      const first = firstOfIds === null ? position : firstOfIds[position]!;
      const keptIndex = kept.positions === null ? first : exactIndex(kept.positions, first);
      return keptIndex === -1 || runs.count === 0 ? undefined : list.at(runHolding(runs, keptIndex));
    };
  }
  const idOf = (position: number) => (firstOfIds === null ? position : firstOfIds[position]!);
  // By the first mark of each id: the first run that holds a kept mark of that id.
  const runOfId = new Int32Array(marks.length).fill(-1);
  for (let run = 0; run < runs.count; run++) {
    for (let index = runs.firstMark[run]!; index < runs.firstMark[run + 1]!; index++) {
      const keptIndex = runs.order === null ? index : runs.order[index]!;
      const id = idOf(kept.positions === null ? keptIndex : kept.positions[keptIndex]!);
      if (runOfId[id] === -1) runOfId[id] = run;
    }
  }
  return (position) => {
    const run = runOfId[idOf(position)]!;
    return run === -1 ? undefined : list.at(run);
  };
}

/** The run whose marks include the one at `index` (runs cover their marks one after another). */
function runHolding(runs: SegmentRuns, index: number): number {
  let low = 0;
  let high = runs.count - 1;
  while (low < high) {
    const middle = (low + high + 1) >>> 1;
    if (runs.firstMark[middle]! <= index) low = middle;
    else high = middle - 1;
  }
  return low;
}

/** Where `value` stands in the ascending `values`, or -1. */
function exactIndex(values: Int32Array, value: number): number {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (values[middle]! < value) low = middle + 1;
    else high = middle;
  }
  return values[low] === value ? low : -1;
}
