import { describe, expect, it } from "vitest";
import { makeVideo, mark, spans } from "../testing/fixtures";
import { clampValue, filterMarksForVideo, mergeOverlappingSegments, planSegments } from "./segments";

describe("planSegments", () => {
  it("merges same-action ranges and splits different actions at the middle of the overlap", () => {
    const marks = [mark(1, "射门", 5000), mark(2, "射门", 12000), mark(3, "进球", 13000), mark(4, "犯规", 40000)];
    expect(planSegments(marks, 60000, 10, 2, "A").toArray()).toEqual([
      { sourceVideoId: "A", sourceDotIds: [1, 2], actionType: "射门", startMs: 0, endMs: 8500, dotTimeMs: 5000, actionCount: 2 },
      { sourceVideoId: "A", sourceDotIds: [3], actionType: "进球", startMs: 8500, endMs: 15000, dotTimeMs: 13000, actionCount: 1 },
      { sourceVideoId: "A", sourceDotIds: [4], actionType: "犯规", startMs: 30000, endMs: 42000, dotTimeMs: 40000, actionCount: 1 },
    ]);
  });

  it.each([
    ["touching ranges of one action merge", [mark(1, "a", 10000), mark(2, "a", 12000)], 1, 1, [[9000, 13000, "a"]]],
    [
      "touching ranges of two actions stay",
      [mark(1, "a", 10000), mark(2, "b", 12000)],
      1,
      1,
      [
        [9000, 11000, "a"],
        [11000, 13000, "b"],
      ],
    ],
    [
      "a 5 ms overlap splits 2 ms after the later start",
      [mark(1, "a", 10000), mark(2, "b", 11995)],
      1,
      1,
      [
        [9000, 10997, "a"],
        [10997, 12995, "b"],
      ],
    ],
    [
      "equal times keep file order and leave a zero-length middle",
      [mark(1, "A", 20000), mark(2, "B", 20000), mark(3, "A", 20000)],
      10,
      2,
      [
        [10000, 16000, "A"],
        [16000, 16000, "B"],
        [16000, 22000, "A"],
      ],
    ],
    ["a start before 0 is clamped", [mark(1, "a", 3000)], 10, 2, [[0, 5000, "a"]]],
    ["a mark before the recording gives 0–0", [mark(1, "a", -20000)], 10, 2, [[0, 0, "a"]]],
    ["pre and post of 0 give a point", [mark(1, "a", 7000)], 0, 0, [[7000, 7000, "a"]]],
    ["fractions are kept", [mark(1, "a", 7000)], 2.5, 0.0005, [[4500, 7000.5, "a"]]],
  ])("%s", (_name, marks, pre, post, expected) => {
    expect(spans(planSegments(marks, 60000, pre, post, "A"))).toEqual(expected);
  });

  it("never splits back before a segment that an earlier split moved (fractional times)", () => {
    // Halving 999.5 rounds down to 499, which would end the 射门 segment before its start of 500.
    const marks = [mark(1, "犯规", 0), mark(2, "射门", 0), mark(3, "犯规", 0.5)];
    expect(spans(planSegments(marks, 1000, 0, 1, "A"))).toEqual([
      [0, 500, "犯规"],
      [500, 500, "射门"],
      [500, 1000, "犯规"],
    ]);
  });

  it("clamps a mark after the end of a short video to a zero-length segment at its end", () => {
    expect(spans(planSegments([mark(1, "a", 45000)], 30000, 10, 2, "A"))).toEqual([[30000, 30000, "a"]]);
  });

  it.each([0, -5, null])("gives nothing for a duration of %s", (duration) => {
    expect(planSegments([mark(1, "a", 1000)], duration, 10, 2, "A").toArray()).toEqual([]);
  });

  it("gives nothing without marks", () => {
    expect(planSegments([], 60000, 10, 2, "A").toArray()).toEqual([]);
  });
});

describe("a plan's segment list", () => {
  it("offers no search over its segments: a search asks for an array first", () => {
    const segments = planSegments([mark(1, "a", 1000), mark(2, "b", 30000)], 60000, 10, 2, "A");
    // @ts-expect-error a whole-list search shows in the code as toArray()
    expect(segments.find).toBeUndefined();
    // @ts-expect-error likewise
    expect(segments.filter).toBeUndefined();
    expect(segments.toArray().find((s) => s.actionType === "b")?.sourceDotIds).toEqual([2]);
  });
});

describe("mergeOverlappingSegments", () => {
  it("never changes the segments it is given", () => {
    const a = { sourceVideoId: "A", sourceDotIds: [1], actionType: "a", startMs: 0, endMs: 10, dotTimeMs: 5, actionCount: 1 };
    const b = { ...a, sourceDotIds: [2], startMs: 5, endMs: 15, dotTimeMs: 10 };
    const c = { ...a, sourceDotIds: [3], actionType: "c", startMs: 12, endMs: 20, dotTimeMs: 15 };
    const before = structuredClone([a, b, c]);
    const merged = mergeOverlappingSegments([a, b, c]);
    expect([a, b, c]).toEqual(before);
    expect(merged[0]!.sourceDotIds).not.toBe(a.sourceDotIds);
    expect(spans(merged)).toEqual([
      [0, 13, "a"],
      [13, 20, "c"],
    ]);
  });

  it("answers an empty list with an empty list", () => {
    expect(mergeOverlappingSegments([])).toEqual([]);
  });
});

describe("filterMarksForVideo", () => {
  const marks = [
    mark(1, "射门", 1000, { endpointId: "r-1", deviceType: "ring" }),
    mark(2, "进球", 2000, { deviceType: "band" }),
    mark(3, "射门", 3000),
    mark(4, "射门", 4000, { endpointId: "" }),
  ];
  const ids = (selectedActions: Set<string> | null, selectedEndpoints: Set<string> | null) =>
    filterMarksForVideo(marks, makeVideo({ selectedActions, selectedEndpoints })).map((m) => m.id);

  it.each([
    ["everything selected", null, null, [1, 2, 3, 4]],
    ["no device selected", null, new Set<string>(), []],
    ["no action selected", new Set<string>(), null, []],
    ["one action", new Set(["射门"]), null, [1, 3, 4]],
    ["a device without id by its kind", null, new Set(["unknown:band"]), [2]],
    ["a mark without id or kind", null, new Set(["unknown:unknown"]), [3]],
    ["an empty endpoint id is an id", null, new Set([""]), [4]],
    ["both selections", new Set(["射门"]), new Set(["r-1", "unknown:band"]), [1]],
  ])("%s", (_name, actions, endpoints, expected) => {
    expect(ids(actions, endpoints)).toEqual(expected);
  });
});

describe("clampValue", () => {
  it.each([
    [5, 0, 10, 5],
    [-1, 0, 10, 0],
    [11, 0, 10, 10],
  ])("clampValue(%d, %d, %d) = %d", (x, low, high, expected) => {
    expect(clampValue(x, low, high)).toBe(expected);
  });
});
