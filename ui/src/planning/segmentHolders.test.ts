import fc from "fast-check";
import { describe, expect, it, vi } from "vitest";
import type { DotRecord } from "../records";
import { makeVideo, mark } from "../testing/fixtures";
import { buildMultiAnglePlan } from "./multiAngle";
import { firstMarksOfIds, segmentHolders } from "./segmentHolders";

// Thousands of random plans: time enough on a loaded machine, still finite.
vi.setConfig({ testTimeout: 60_000 });

describe("firstMarksOfIds", () => {
  it.each([
    ["ascending ids", [1, 2, 5], null],
    ["unique ids out of order", [5, 1, 2], null],
    ["ids repeated in pairs", [7, 7, 8, 8], [0, 0, 2, 2]],
    ["an id repeated apart", [3, 4, 3, 3], [0, 1, 0, 0]],
  ])("%s", (_name, ids, expected) => {
    const first = firstMarksOfIds(ids.map((id, i) => mark(id, "a", i * 1000)));
    expect(first === null ? null : [...first]).toEqual(expected);
  });
});

describe("segmentHolders", () => {
  const ACTIONS = ["射门", "进球"];
  const DEVICES = ["ring-1", "ring-2"];
  const marksArb = fc
    .record({
      raw: fc.array(
        fc.record({
          time: fc.integer({ min: 0, max: 40 }),
          action: fc.constantFrom(...ACTIONS),
          device: fc.constantFrom(...DEVICES),
          id: fc.integer({ min: 1, max: 6 }),
        }),
        { maxLength: 25 },
      ),
      inTimeOrder: fc.boolean(),
    })
    .map(({ raw, inTimeOrder }) => {
      const marks = raw.map(({ time, action, device, id }): DotRecord => mark(id, action, time * 1000, { endpointId: device }));
      return inTimeOrder ? marks.sort((a, b) => a.recordingTimeMs - b.recordingTimeMs) : marks;
    });
  const videoArb = (id: string) =>
    fc
      .record({
        durationMs: fc.oneof(fc.constant(null), fc.integer({ min: 0, max: 45_000 })),
        preSeconds: fc.integer({ min: 0, max: 6 }),
        postSeconds: fc.integer({ min: 0, max: 6 }),
        selectedActions: fc.option(
          fc.subarray(ACTIONS).map((a) => new Set(a)),
          { nil: null },
        ),
        selectedEndpoints: fc.option(
          fc.subarray(DEVICES).map((d) => new Set(d)),
          { nil: null },
        ),
      })
      .map((fields) => makeVideo({ id, ...fields }));

  it("finds, for every mark, the first segment of the angle's list that holds its id", () => {
    fc.assert(
      fc.property(marksArb, videoArb("A"), videoArb("B"), (marks, a, b) => {
        const plan = buildMultiAnglePlan([a, b], marks);
        const firstOfIds = firstMarksOfIds(marks);
        for (const video of [a, b]) {
          // The holders come from the angle's entry, the expected segments from the plan's own list.
          const holderOf = segmentHolders(plan.anglesByVideo.get(video.id)!, marks, firstOfIds);
          const segments = plan.segmentsByVideo.get(video.id)!.toArray();
          marks.forEach((m, position) => {
            expect(holderOf(position)).toBe(segments.find((s) => s.sourceDotIds.includes(m.id)));
          });
        }
      }),
      { numRuns: 2000 },
    );
  });

  it("refuses marks other than those the angle was planned from", () => {
    const marks = [mark(1, "a", 1000)];
    const plan = buildMultiAnglePlan([makeVideo({ id: "A" }), makeVideo({ id: "B" })], marks);
    const angle = plan.anglesByVideo.get("A")!;
    expect(() => segmentHolders(angle, [...marks], null)).toThrow(/planned from other marks/);
    expect(segmentHolders(angle, marks, null)(0)).toBe(plan.segmentsByVideo.get("A")!.at(0));
  });
});
