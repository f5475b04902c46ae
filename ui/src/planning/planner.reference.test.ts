// The planners against a plain reading of the planning rules, written the slow and obvious way,
// on random marks: ids that repeat, selections, videos without length, marks out of range.
import fc from "fast-check";
import { describe, expect, it, vi } from "vitest";
import type { ClipSegment, DotRecord, VideoSource } from "../records";
import { makeVideo } from "../testing/fixtures";
import { buildMultiAnglePlan, commonMarkIds, hasCommonMarks } from "./multiAngle";
import { filterMarksForVideo, mergeOverlappingSegments, planSegments } from "./segments";

// Thousands of random plans: time enough on a loaded machine, still finite.
vi.setConfig({ testTimeout: 60_000 });

function referenceMerge(segments: readonly ClipSegment[]): ClipSegment[] {
  if (segments.length === 0) return [];
  const clone = (segment: ClipSegment): ClipSegment => ({ ...segment, sourceDotIds: [...segment.sourceDotIds] });
  const [first, ...rest] = [...segments].sort((a, b) => a.startMs - b.startMs);
  const out: ClipSegment[] = [];
  let current = clone(first!);
  for (const next of rest) {
    if (current.endMs >= next.startMs && current.actionType === next.actionType) {
      current = {
        ...current,
        endMs: next.endMs,
        sourceDotIds: [...current.sourceDotIds, ...next.sourceDotIds],
        actionCount: current.actionCount + next.actionCount,
      };
    } else if (current.endMs >= next.startMs) {
      const split = Math.max(current.startMs, next.startMs + Math.floor((current.endMs - next.startMs) / 2));
      out.push({ ...current, endMs: split });
      current = { ...clone(next), startMs: split };
    } else {
      out.push(current);
      current = clone(next);
    }
  }
  out.push(current);
  return out;
}

function referencePlan(marks: readonly DotRecord[], video: VideoSource): ClipSegment[] {
  const duration = video.durationMs;
  if (marks.length === 0 || duration === null || duration <= 0) return [];
  const clamp = (x: number) => Math.max(0, Math.min(duration, x));
  return referenceMerge(
    marks.map((mark) => ({
      sourceVideoId: video.id,
      sourceDotIds: [mark.id],
      actionType: mark.action,
      startMs: clamp(mark.recordingTimeMs - video.preSeconds * 1000),
      endMs: clamp(mark.recordingTimeMs + video.postSeconds * 1000),
      dotTimeMs: mark.recordingTimeMs,
      actionCount: 1,
    })),
  );
}

function referenceCommonIds(videos: readonly VideoSource[], marks: readonly DotRecord[]): Set<number> {
  if (videos.length < 2) return new Set();
  const sets = videos.map((video) => new Set(filterMarksForVideo(marks, video).map((m) => m.id)));
  return new Set([...sets[0]!].filter((id) => sets.every((set) => set.has(id))));
}

function referenceInterleave(videos: readonly VideoSource[], marks: readonly DotRecord[]): ClipSegment[] {
  const common = referenceCommonIds(videos, marks);
  const shared = marks.filter((mark) => common.has(mark.id));
  const indexes = videos.map((video) => {
    const byId = new Map<number, ClipSegment>();
    for (const segment of referencePlan(shared, video)) for (const id of segment.sourceDotIds) byId.set(id, segment);
    return byId;
  });
  const taken = videos.map(() => new Set<ClipSegment>());
  const out: ClipSegment[] = [];
  for (const mark of shared) {
    videos.forEach((video, v) => {
      if (mark.recordingTimeMs > (video.durationMs ?? 0)) return;
      const segment = indexes[v]!.get(mark.id);
      if (segment === undefined || taken[v]!.has(segment) || segment.endMs - segment.startMs <= 0) return;
      out.push(segment);
      taken[v]!.add(segment);
    });
  }
  return out;
}

const ACTIONS = ["射门", "进球"];
const DEVICES = ["ring-1", "ring-2"];

/** Marks in time order; ids from a small range so that some repeat, or ascending and unique. */
const marksArb = fc
  .record({
    raw: fc.array(
      fc.record({
        time: fc.oneof(fc.integer({ min: -5_000, max: 80_000 }), fc.double({ min: -5_000, max: 80_000, noNaN: true })),
        action: fc.constantFrom(...ACTIONS),
        device: fc.constantFrom(...DEVICES),
        id: fc.integer({ min: 1, max: 6 }),
      }),
      { maxLength: 30 },
    ),
    uniqueIds: fc.boolean(),
  })
  .map(({ raw, uniqueIds }) =>
    raw
      .map(({ time, action, device, id }): DotRecord => ({ id, action, recordingTimeMs: time, endpointId: device }))
      .sort((a, b) => a.recordingTimeMs - b.recordingTimeMs)
      .map((mark, i) => (uniqueIds ? { ...mark, id: i + 1 } : mark)),
  );

const videoArb = (id: string) =>
  fc
    .record({
      durationMs: fc.oneof(fc.constant(null), fc.constant(0), fc.integer({ min: 1, max: 90_000 })),
      preSeconds: fc.oneof(fc.integer({ min: 0, max: 20 }), fc.double({ min: 0, max: 20, noNaN: true })),
      postSeconds: fc.oneof(fc.integer({ min: 0, max: 20 }), fc.double({ min: 0, max: 20, noNaN: true })),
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

const videosArb = fc
  .integer({ min: 2, max: 4 })
  .chain((count) => fc.tuple(...Array.from({ length: count }, (_, i) => videoArb(String.fromCharCode(65 + i)))));

describe("planners against the plain reading of the rules", () => {
  it("plan one video's segments alike", () => {
    fc.assert(
      fc.property(marksArb, videoArb("A"), (marks, video) => {
        const kept = filterMarksForVideo(marks, video);
        expect(planSegments(kept, video.durationMs, video.preSeconds, video.postSeconds, video.id).toArray()).toEqual(
          referencePlan(kept, video),
        );
      }),
      { numRuns: 3000 },
    );
  });

  it("merge given segments alike", () => {
    fc.assert(
      fc.property(marksArb, videoArb("A"), (marks, video) => {
        const unmerged = marks.map((mark) => referencePlan([mark], video)[0]).filter((s) => s !== undefined);
        const shuffled = [...unmerged].reverse();
        expect(mergeOverlappingSegments(shuffled)).toEqual(referenceMerge(shuffled));
      }),
      { numRuns: 2000 },
    );
  });

  it("plan every angle, the shared marks and the interleave alike", () => {
    fc.assert(
      fc.property(marksArb, videosArb, (marks, videos) => {
        const plan = buildMultiAnglePlan(videos, marks);
        for (const video of videos) {
          expect(plan.segmentsByVideo.get(video.id)!.toArray()).toEqual(referencePlan(filterMarksForVideo(marks, video), video));
        }
        expect(plan.segments.toArray()).toEqual(referenceInterleave(videos, marks));
        const common = referenceCommonIds(videos, marks);
        expect(commonMarkIds(videos, marks)).toEqual(common);
        expect(hasCommonMarks(videos, marks)).toBe(common.size > 0);
      }),
      { numRuns: 3000 },
    );
  });
});
