import { describe, expect, it } from "vitest";
import { joinedList, lazyList } from "./lazyList";

/** A list of `{ n }` records that counts how often it made one. */
function countedList(length: number) {
  const calls: number[] = [];
  const list = lazyList(length, (index) => {
    calls.push(index);
    return { n: index * 10 };
  });
  return { list, calls };
}

describe("lazyList", () => {
  it("makes an item only when it is read, once, and gives the same item on every read", () => {
    const { list, calls } = countedList(100_000);
    expect(list.length).toBe(100_000);
    expect(calls).toEqual([]);
    const item = list[70_000];
    expect(item).toEqual({ n: 700_000 });
    expect(list[70_000]).toBe(item);
    expect(list.at(-1)).toEqual({ n: 999_990 });
    expect(calls).toEqual([70_000, 99_999]);
  });

  it("reads as the array of its items everywhere an array is read", () => {
    const { list } = countedList(3);
    const plain = [{ n: 0 }, { n: 10 }, { n: 20 }];
    expect(Array.isArray(list)).toBe(true);
    expect(list).toEqual(plain);
    expect([...list]).toEqual(plain);
    expect(list.map((item) => item.n)).toEqual([0, 10, 20]);
    expect(list.find((item) => item.n === 20)).toBe(list[2]);
    expect([...list.entries()].map(([index]) => index)).toEqual([0, 1, 2]);
    expect(([] as { n: number }[]).concat(list)).toEqual(plain);
    expect(Object.keys(list)).toEqual(["0", "1", "2"]);
    expect(JSON.stringify(list)).toBe(JSON.stringify(plain));
    expect(1 in list).toBe(true);
    expect(3 in list).toBe(false);
    expect(list[3]).toBeUndefined();
    expect(list["01" as unknown as number]).toBeUndefined();
  });

  it("refuses every write", () => {
    const list = lazyList(2, (index) => index) as number[];
    expect(() => {
      list[0] = 5;
    }).toThrow(TypeError);
    expect(() => list.push(1)).toThrow(TypeError);
    expect(() => list.sort()).toThrow(TypeError);
    expect(() => {
      list.length = 0;
    }).toThrow(TypeError);
    expect([...list]).toEqual([0, 1]);
  });

  it("is empty with no items", () => {
    const { list, calls } = countedList(0);
    expect(list).toEqual([]);
    expect(list[0]).toBeUndefined();
    expect(calls).toEqual([]);
  });
});

describe("joinedList", () => {
  it("reads through to the lists' own items, in order, skipping empty lists", () => {
    const a = countedList(2);
    const b = countedList(3);
    const joined = joinedList([a.list, [], b.list]);
    expect(joined.length).toBe(5);
    expect(joined[1]).toBe(a.list[1]);
    expect(joined[2]).toBe(b.list[0]);
    expect(joined[4]).toBe(b.list[2]);
    expect(joined.map((item) => item.n)).toEqual([0, 10, 0, 10, 20]);
  });

  it("is the one list itself when only one has items, and empty for none", () => {
    const only = countedList(2).list;
    expect(joinedList([[], only])).toBe(only);
    expect(joinedList([])).toEqual([]);
    expect(joinedList([[], []])).toEqual([]);
  });
});
