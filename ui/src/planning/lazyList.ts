// Read-only arrays whose items are made when first read. A plan keeps its segments as numbers
// and makes a segment record only when something reads it: with 100,000 marks and four angles,
// building every record up front costs far more than a keystroke may take, while the preview
// shows a few dozen rows and a run reads each segment once.

/** The array index a property key names ("0", "17", not "017" or "1e3"), or -1 when it names none below `length`. */
function indexOf(key: string | symbol, length: number): number {
  if (typeof key !== "string" || key.length === 0 || key.length > 15) return -1;
  let index = 0;
  for (let i = 0; i < key.length; i++) {
    const digit = key.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9 || (digit === 0 && i === 0 && key.length > 1)) return -1;
    index = index * 10 + digit;
  }
  return index < length ? index : -1;
}

function refuseChange(): boolean {
  return false;
}

/**
 * A read-only array of `length` items, item i being `itemAt(i)`. It behaves as an array in
 * every read (indexing, iteration, array methods, `Array.isArray`, JSON); any write throws.
 */
function readOnlyArray<T>(length: number, itemAt: (index: number) => T): readonly T[] {
  // The proxied array itself stays empty: an array given its full length would take a slot
  // for every item, read or not.
  return new Proxy<T[]>([], {
    get(target, key, receiver) {
      if (key === "length") return length;
      const index = indexOf(key, length);
      return index >= 0 ? itemAt(index) : Reflect.get(target, key, receiver);
    },
    has: (target, key) => indexOf(key, length) >= 0 || Reflect.has(target, key),
    getOwnPropertyDescriptor(target, key) {
      // An array's length is writable, so it may be reported with another value than the
      // empty array's; writes are refused below all the same.
      if (key === "length") return { value: length, writable: true, enumerable: false, configurable: false };
      const index = indexOf(key, length);
      if (index >= 0) return { value: itemAt(index), writable: false, enumerable: true, configurable: true };
      return Reflect.getOwnPropertyDescriptor(target, key);
    },
    ownKeys: () => [...Array.from({ length }, (_, index) => String(index)), "length"],
    set: refuseChange,
    defineProperty: refuseChange,
    deleteProperty: refuseChange,
    setPrototypeOf: refuseChange,
    preventExtensions: refuseChange,
  });
}

/**
 * A read-only array of `length` items, item i being `itemAt(i)` made on its first read and
 * kept, so every read of an index gives the same item.
 */
export function lazyList<T>(length: number, itemAt: (index: number) => T): readonly T[] {
  const items: T[] = [];
  const made = new Uint8Array(length);
  return readOnlyArray(length, (index) => {
    if (made[index] === 0) {
      items[index] = itemAt(index);
      made[index] = 1;
    }
    return items[index]!;
  });
}

/** The lists one after another, as one list that reads through to theirs (same items). */
export function joinedList<T>(lists: readonly (readonly T[])[]): readonly T[] {
  const nonEmpty = lists.filter((list) => list.length > 0);
  if (nonEmpty.length === 1) return nonEmpty[0]!;
  const ends: number[] = [];
  let total = 0;
  for (const list of nonEmpty) ends.push((total += list.length));
  return readOnlyArray(total, (index) => {
    let which = 0;
    while (index >= ends[which]!) which++;
    return nonEmpty[which]![index - (which === 0 ? 0 : ends[which - 1]!)]!;
  });
}
