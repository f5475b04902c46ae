// How long the store's work per change takes with many marks: the plan of one video and the
// multi-angle plan of two and four angles, for marks that all merge into one clip and for marks
// that all stay apart. A plan makes its segment records when they are read; the last column
// reads every record of the four-angle plan, as a run does once when it starts. The baseline,
// measured in the same run, makes one segment record with its id list per mark up front: what
// one angle's plan alone would cost if it built its records on every change.
import { it } from "vitest";
import type { ClipSegment, DotRecord, MarkerData, OutputMode } from "../src/records";
import { revalidateOutputMode } from "../src/store/plan";
import { makeVideo } from "../src/testing/fixtures";

const SIZES = (process.env["BENCH_SIZES"] ?? "1000,10000,100000").split(",").map(Number);
const ANGLES = [1, 2, 4];

/** Marks 100 ms apart of one action, so every range overlaps the next. */
function mergedMarks(count: number): DotRecord[] {
  return Array.from({ length: count }, (_, i) => ({ id: i + 1, action: "射门", recordingTimeMs: i * 100 }));
}

/** Marks 20 s apart of two actions, further apart than the 12 s kept around each. */
function apartMarks(count: number): DotRecord[] {
  return Array.from({ length: count }, (_, i) => ({ id: i + 1, action: i % 2 === 0 ? "射门" : "进球", recordingTimeMs: i * 20_000 }));
}

function recordsUpFront(marks: readonly DotRecord[]): ClipSegment[] {
  return marks.map((mark) => ({
    sourceVideoId: "V",
    sourceDotIds: [mark.id],
    actionType: mark.action,
    startMs: mark.recordingTimeMs - 10_000,
    endMs: mark.recordingTimeMs + 2_000,
    dotTimeMs: mark.recordingTimeMs,
    actionCount: 1,
  }));
}

/** Median milliseconds of a task after a warm-up, run at least five times and for half a second. */
function medianMs(task: () => unknown): number {
  const warmUp = performance.now();
  for (let runs = 0; runs < 3 || performance.now() - warmUp < 200; runs++) task();
  const times: number[] = [];
  const started = performance.now();
  while (times.length < 5 || (performance.now() - started < 500 && times.length < 200)) {
    const t0 = performance.now();
    task();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)]!;
}

function storeChange(marks: DotRecord[], angles: number, readEverySegment = false): () => unknown {
  const last = marks[marks.length - 1]!.recordingTimeMs;
  const videos = Array.from({ length: angles }, (_, i) => makeVideo({ id: `V${i}`, durationMs: last + 60_000 }));
  const markerData: MarkerData = { sportType: "bench", dotRecords: marks, totalDots: marks.length };
  const outputMode: OutputMode = angles > 1 ? "multi_angle_merged" : "both";
  return () => {
    const state = revalidateOutputMode({ videos, markerData, outputMode });
    if (!readEverySegment) return state;
    let ids = 0;
    for (const segment of state.segments) ids += segment.sourceDotIds.length;
    for (const segment of state.multiAnglePlan?.segments ?? []) ids += segment.sourceDotIds.length;
    return ids;
  };
}

const cell = (text: string | number, width: number) => String(text).padStart(width);

it("prints the planning figures", () => {
  const rows = [
    [
      "marks",
      "layout",
      "baseline: records up front ms",
      ...ANGLES.map((n) => (n === 1 ? "1 video ms" : `${n} angles ms`)),
      "4 angles, all read ms",
    ],
  ];
  for (const size of SIZES) {
    for (const [layout, make] of [
      ["merged", mergedMarks],
      ["apart", apartMarks],
    ] as const) {
      const marks = make(size);
      const baseline = medianMs(() => recordsUpFront(marks));
      const plans = ANGLES.map((angles) => medianMs(storeChange(marks, angles)));
      const allRead = medianMs(storeChange(marks, 4, true));
      rows.push([String(size), layout, baseline.toFixed(2), ...plans.map((ms) => ms.toFixed(2)), allRead.toFixed(2)]);
    }
  }
  const widths = rows[0]!.map((_, c) => Math.max(...rows.map((row) => row[c]!.length)));
  console.log(
    [
      "",
      "Planning per change (median of repeated runs)",
      ...rows.map((row) => row.map((text, c) => cell(text, widths[c]!)).join("  ")),
    ].join("\n"),
  );
});
