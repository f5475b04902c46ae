import { inspect } from "node:util";
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { emptyList, joinedList, lazyList, listOf, type ReadOnlyList } from "./readOnlyList";

/** A lazy list of `{ n }` records that notes every record it makes. */
function countedList(length: number) {
  const made: number[] = [];
  const list = lazyList(length, (index) => {
    made.push(index);
    return { n: index * 10 };
  });
  return { list, made };
}

describe("lazyList", () => {
  it("makes an item only when it is read, once, and gives the same item on every read", () => {
    const { list, made } = countedList(100_000);
    expect(list.length).toBe(100_000);
    expect(made).toEqual([]);
    const item = list.at(70_000);
    expect(item).toEqual({ n: 700_000 });
    expect(list.at(70_000)).toBe(item);
    expect(list.at(-1)).toEqual({ n: 999_990 });
    expect(list.slice(69_999, 70_001).toArray()).toEqual([{ n: 699_990 }, item]);
    expect(made).toEqual([70_000, 99_999, 69_999]);
    // Reading the whole list afterwards makes only what was not made yet.
    expect([...list][70_000]).toBe(item);
    expect(made).toHaveLength(100_000);
  });

  it("keeps the items on both sides of a chunk's edge apart", () => {
    const { list } = countedList(2049);
    for (const index of [1023, 1024, 2047, 2048, 0]) expect(list.at(index)).toEqual({ n: index * 10 });
    expect(list.toArray().map((item) => item.n)).toEqual(Array.from({ length: 2049 }, (_, i) => i * 10));
  });
});

describe("ReadOnlyList", () => {
  const items = [{ n: 0 }, { n: 10 }, { n: 20 }, { n: 30 }];

  it("reads as its items: at, iteration, toArray and JSON", () => {
    const list = listOf(items);
    expect(list.toArray()).toEqual(items);
    expect([...list]).toEqual(items);
    expect(Array.from(list)).toEqual(items);
    const [first, ...rest] = list;
    expect([first, ...rest]).toEqual(items);
    expect(JSON.stringify({ list })).toBe(JSON.stringify({ list: items }));
    expect(list.toArray()).not.toBe(items);
  });

  it("indexes and slices as an array does, for any bounds", () => {
    const bound = fc.oneof(fc.integer({ min: -8, max: 8 }), fc.double({ min: -8, max: 8 }), fc.constant(undefined));
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 6 }), bound, bound, (length, start, end) => {
        const array = Array.from({ length }, (_, i) => i);
        const list = listOf(array);
        expect(list.at(start ?? 0)).toBe(array.at(start ?? 0));
        expect(list.slice(start, end).toArray()).toEqual(array.slice(start, end));
        expect(list.slice(start, end).length).toBe(array.slice(start, end).length);
      }),
    );
  });

  it("slices by reading through: the slice's items are the list's own, made when read", () => {
    const { list, made } = countedList(10);
    const middle = list.slice(3, -3);
    expect(made).toEqual([]);
    expect(middle.at(0)).toBe(list.at(3));
    expect(middle.slice(1).toArray()).toEqual([{ n: 40 }, { n: 50 }, { n: 60 }]);
    expect(list.slice()).toBe(list);
  });

  it("makes no item when its keys are listed, it is spread or inspected", () => {
    const { list, made } = countedList(100_000);
    expect(Object.keys(list)).not.toContain("0");
    expect({ ...list }).not.toHaveProperty("0");
    expect(inspect(list)).toContain("length: 100000");
    expect(made).toEqual([]);
  });

  it("refuses writes and a copy that would lose its items", () => {
    const list = listOf(items) as ReadOnlyList<{ n: number }> & Record<string, unknown>;
    expect(() => {
      (list as { length: number }).length = 0;
    }).toThrow(TypeError);
    expect(() => {
      list["0"] = { n: 5 };
    }).toThrow(TypeError);
    expect(list.toArray()).toEqual(items);
    expect(() => structuredClone(list)).toThrow();
  });
});

describe("joinedList", () => {
  it("reads through to the lists' own items, in order, skipping empty lists", () => {
    const a = countedList(2);
    const b = countedList(3);
    const joined = joinedList([a.list, emptyList, b.list]);
    expect(joined.length).toBe(5);
    expect(joined.at(1)).toBe(a.list.at(1));
    expect(joined.at(2)).toBe(b.list.at(0));
    expect(joined.at(4)).toBe(b.list.at(2));
    expect(a.made).toEqual([1]);
    expect(joined.toArray().map((item) => item.n)).toEqual([0, 10, 0, 10, 20]);
  });

  it("is the one list itself when only one has items, and the empty list for none", () => {
    const only = countedList(2).list;
    expect(joinedList([emptyList, only])).toBe(only);
    expect(joinedList([])).toBe(emptyList);
    expect(joinedList([listOf([]), emptyList])).toBe(emptyList);
  });
});
