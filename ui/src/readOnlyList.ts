// A read-only list of the page's own. A plan keeps its segments as numbers and makes a segment
// record only when something reads it: with 100,000 marks and four angles, building every record
// up front costs far more than a keystroke may take, while the preview shows a few dozen rows and
// a run reads each segment once. The list offers no search over its items: whoever needs one
// asks for an array first, so that a pass over the whole list shows where it is made.

/**
 * `length` items, item i being `itemAt(i)`. Reads only: indexing by `at`, iteration, `slice`,
 * `toArray` and JSON (as an array); the list is frozen, so a write throws. `structuredClone`
 * refuses it, as it refuses a function: a copy without its items would be worse.
 */
export class ReadOnlyList<T> implements Iterable<T> {
  constructor(
    readonly length: number,
    /** Called only with an integer index from 0 to `length` − 1. */
    private readonly itemAt: (index: number) => T,
  ) {
    Object.freeze(this);
  }

  /** Item `index`, read as `Array.prototype.at` reads it (from the end when negative). */
  at(index: number): T | undefined {
    const whole = Math.trunc(index) || 0;
    const i = whole < 0 ? whole + this.length : whole;
    return i >= 0 && i < this.length ? this.itemAt(i) : undefined;
  }

  [Symbol.iterator](): Iterator<T> {
    return new ListIterator(this.length, this.itemAt);
  }

  /** The items from `start` up to (not including) `end`, as `Array.prototype.slice` counts them; reads through. */
  slice(start = 0, end = this.length): ReadOnlyList<T> {
    const from = boundOf(start, this.length);
    const to = Math.max(from, boundOf(end, this.length));
    if (from === 0 && to === this.length) return this;
    const itemAt = this.itemAt;
    return new ReadOnlyList(to - from, (index) => itemAt(from + index));
  }

  toArray(): T[] {
    const items = new Array<T>(this.length);
    for (let index = 0; index < this.length; index++) items[index] = this.itemAt(index);
    return items;
  }

  toJSON(): T[] {
    return this.toArray();
  }
}

class ListIterator<T> implements Iterator<T> {
  private position = 0;

  constructor(
    private readonly length: number,
    private readonly itemAt: (index: number) => T,
  ) {}

  next(): IteratorResult<T> {
    if (this.position >= this.length) return { value: undefined, done: true };
    return { value: this.itemAt(this.position++), done: false };
  }
}

/** A slice bound as `Array.prototype.slice` reads it. */
function boundOf(bound: number, length: number): number {
  const whole = Math.trunc(bound) || 0;
  return whole < 0 ? Math.max(0, length + whole) : Math.min(whole, length);
}

/** The array's items as a list; it reads the array, so the array must not change afterwards. */
export function listOf<T>(items: readonly T[]): ReadOnlyList<T> {
  return new ReadOnlyList(items.length, (index) => items[index]!);
}

/** The one empty list, so that empty states compare equal. */
export const emptyList: ReadOnlyList<never> = listOf<never>([]);

const CHUNK_BITS = 10;
const CHUNK = 1 << CHUNK_BITS;

/**
 * Item i is `make(i)` (never undefined or null), made on its first read and kept, so every read
 * of an index gives the same item. Made items are kept in chunks: reading a few rows of a long
 * list allocates little.
 */
export function lazyList<T>(length: number, make: (index: number) => T): ReadOnlyList<T> {
  const chunks: (T | undefined)[][] = [];
  return new ReadOnlyList(length, (index) => {
    const c = index >> CHUNK_BITS;
    const chunk = (chunks[c] ??= new Array<T | undefined>(Math.min(CHUNK, length - c * CHUNK)).fill(undefined));
    const offset = index & (CHUNK - 1);
    return (chunk[offset] ??= make(index));
  });
}

/** The lists one after another, as one list that reads through to theirs (the same items). */
export function joinedList<T>(lists: readonly ReadOnlyList<T>[]): ReadOnlyList<T> {
  const nonEmpty = lists.filter((list) => list.length > 0);
  if (nonEmpty.length === 0) return emptyList;
  if (nonEmpty.length === 1) return nonEmpty[0]!;
  const ends = new Int32Array(nonEmpty.length);
  let total = 0;
  nonEmpty.forEach((list, which) => (ends[which] = total += list.length));
  return new ReadOnlyList(total, (index) => {
    let which = 0;
    while (index >= ends[which]!) which++;
    return nonEmpty[which]!.at(index - (which === 0 ? 0 : ends[which - 1]!))!;
  });
}
