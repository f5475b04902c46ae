import fc from "fast-check";
import { describe, expect, it, vi } from "vitest";
import type { DotRecord } from "../records";
import { makeVideo } from "../testing/fixtures";
import { filterMarksForVideo, planSegments } from "./segments";

// Thousands of random plans: time enough on a loaded machine, still finite.
vi.setConfig({ testTimeout: 60_000 });

const ACTIONS = ["射门", "进球", "犯规"];

/** Marks as a marker file holds them: ascending time, equal times in file order, unique ids. */
const marksArb = fc
  .array(
    fc.record({
      time: fc.oneof(fc.integer({ min: -30_000, max: 300_000 }), fc.double({ min: -30_000, max: 300_000, noNaN: true })),
      action: fc.constantFrom(...ACTIONS),
    }),
    { maxLength: 40 },
  )
  .map((raw) =>
    raw
      .map(({ time, action }, i): DotRecord => ({ id: i + 1, action, recordingTimeMs: time }))
      .sort((a, b) => a.recordingTimeMs - b.recordingTimeMs),
  );

const secondsArb = fc.oneof(fc.integer({ min: 0, max: 60 }), fc.double({ min: 0, max: 60, noNaN: true }));
const durationArb = fc.oneof(fc.integer({ min: 1, max: 250_000 }), fc.double({ min: 0.001, max: 250_000, noNaN: true }));
const selectionArb = fc.option(
  fc.subarray(ACTIONS).map((a) => new Set(a)),
  { nil: null },
);

describe("planSegments (property)", () => {
  it("keeps segments ordered, inside the video, each selected mark in exactly one, inputs unchanged", () => {
    fc.assert(
      fc.property(marksArb, durationArb, secondsArb, secondsArb, selectionArb, (marks, duration, pre, post, selected) => {
        const video = makeVideo({ durationMs: duration, preSeconds: pre, postSeconds: post, selectedActions: selected });
        const before = structuredClone({ marks, video });
        const kept = filterMarksForVideo(marks, video);
        const segments = planSegments(kept, duration, pre, post, video.id).toArray();

        expect({ marks, video }).toEqual(before);
        for (const [i, s] of segments.entries()) {
          expect(0 <= s.startMs && s.startMs <= s.endMs && s.endMs <= duration).toBe(true);
          if (i > 0) expect(segments[i - 1]!.startMs).toBeLessThanOrEqual(s.startMs);
          expect(s.actionCount).toBe(s.sourceDotIds.length);
        }
        const covered = segments.flatMap((s) => s.sourceDotIds).sort((a, b) => a - b);
        expect(covered).toEqual(kept.map((m) => m.id).sort((a, b) => a - b));
      }),
      { numRuns: 2000 },
    );
  });
});
