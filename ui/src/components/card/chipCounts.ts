// Mark counts shown on the selection chips. Each row counts the marks that pass the video's
// other selection, so the two rows never hide each other's effect.
import { endpointKey, type DotRecord, type Selection } from "../../records";

function countBy(marks: readonly DotRecord[], keyOf: (mark: DotRecord) => string): Map<string, number> {
  const counts = new Map<string, number>();
  for (const mark of marks) {
    const key = keyOf(mark);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return counts;
}

/** Marks per action among those that pass the device selection. */
export function actionCounts(marks: readonly DotRecord[], selectedEndpoints: Selection): Map<string, number> {
  const passing = selectedEndpoints === null ? marks : marks.filter((mark) => selectedEndpoints.has(endpointKey(mark)));
  return countBy(passing, (mark) => mark.action);
}

/** Marks per endpoint key among those that pass the action selection. */
export function endpointCounts(marks: readonly DotRecord[], selectedActions: Selection): Map<string, number> {
  const passing = selectedActions === null ? marks : marks.filter((mark) => selectedActions.has(mark.action));
  return countBy(passing, endpointKey);
}

export function totalCount(counts: ReadonlyMap<string, number>): number {
  let total = 0;
  for (const count of counts.values()) total += count;
  return total;
}

/** "已选 n/total": everything counts as selected while the selection is null. */
export function selectedOfTotal(selection: Selection, total: number): string {
  return `${selection === null ? total : selection.size}/${total}`;
}
