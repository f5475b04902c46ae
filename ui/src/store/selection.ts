import type { Selection } from "../records";

/**
 * Flips one choice. null means everything is selected; a set that comes to hold as many
 * members as there are choices turns back into null.
 */
export function toggleSelection(current: Selection, item: string, available: readonly string[]): Selection {
  let next: Set<string>;
  if (current === null) {
    next = new Set(available.filter((choice) => choice !== item));
  } else {
    next = new Set(current);
    if (!next.delete(item)) next.add(item);
  }
  return next.size === available.length ? null : next;
}
