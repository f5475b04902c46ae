// How long the store's work per change takes with many marks: the plan of one video and the
// multi-angle plan of two and four angles, for marks that all merge into one clip and for marks
// that all stay apart. A plan makes its segment records when they are read; the last column
// reads every record of the four-angle plan, as a run does once when it starts. The baseline,
// measured in the same run, makes one segment record with its id list per mark up front: what
// one angle's plan alone would cost if it built its records on every change.
//
// The second table takes the largest size apart: per layout and number of angles, the change;
// reading every segment of the fresh plan once (the store's list, then the interleave), beside
// making the same records as plain objects up front; and the multi-angle table's cells of its
// last rows right after a change, with unique ids and with ids repeated in pairs (as line
// formats give, which use the time as id). Each pair of figures compared is measured in turns.
import { it } from "vitest";
import { angleCellReaders } from "../src/components/preview/angleCells";
import { firstMarksOfIds } from "../src/planning";
import type { ClipSegment, DotRecord, MarkerData, OutputMode } from "../src/records";
import { revalidateOutputMode, type PlanState } from "../src/store/plan";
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

/** The same marks with ids repeated in pairs: 1 1 2 2 3 3 … */
function pairedIds(marks: readonly DotRecord[]): DotRecord[] {
  return marks.map((mark, i) => ({ ...mark, id: (i >> 1) + 1 }));
}

const collectGarbage = (globalThis as { gc?: () => void }).gc ?? (() => {});

/** Prepares a run outside the time taken (a fresh plan, say) and gives the part to time. */
type PreparedTask = () => () => unknown;

/**
 * Medians in ms of tasks run in turns, round after round (the first three to warm up), each run
 * after a full collection: tasks compared with each other meet the same load of the machine,
 * and no run pays for another's garbage.
 */
function mediansInTurns(tasks: readonly PreparedTask[]): number[] {
  const times = tasks.map(() => [] as number[]);
  for (let round = 0; round < 9; round++) {
    tasks.forEach((prepare, t) => {
      const timed = prepare();
      collectGarbage();
      const t0 = performance.now();
      timed();
      if (round >= 3) times[t]!.push(performance.now() - t0);
    });
  }
  return times.map((runs) => runs.sort((a, b) => a - b)[Math.floor(runs.length / 2)]!);
}

function storeInputs(marks: DotRecord[], angles: number) {
  const last = marks[marks.length - 1]!.recordingTimeMs;
  const videos = Array.from({ length: angles }, (_, i) => makeVideo({ id: `V${i}`, durationMs: last + 60_000 }));
  const markerData: MarkerData = { sportType: "bench", dotRecords: marks, totalDots: marks.length };
  const outputMode: OutputMode = angles > 1 ? "multi_angle_merged" : "both";
  return { videos, markerData, outputMode };
}

function storeChange(marks: DotRecord[], angles: number, readEverySegment = false): () => unknown {
  const inputs = storeInputs(marks, angles);
  return () => {
    const state = revalidateOutputMode(inputs);
    return readEverySegment ? readEverySegmentOf(state) : state;
  };
}

/** What a run does once when it starts: reads every segment of the store's list and the interleave. */
function readEverySegmentOf(state: PlanState): number {
  let ids = 0;
  for (const segment of state.segments) ids += segment.sourceDotIds.length;
  for (const segment of state.multiAnglePlan?.segments ?? []) ids += segment.sourceDotIds.length;
  return ids;
}

/**
 * The same records as `readEverySegmentOf` reads, made up front as plain objects in plain arrays,
 * each id read from its mark as a planner reads it (the marks here carry id = position + 1).
 */
function plainRecordsOf(segments: readonly ClipSegment[], interleaved: readonly number[], marks: readonly DotRecord[]): unknown {
  const records = segments.map((s): ClipSegment => ({
    sourceVideoId: s.sourceVideoId,
    sourceDotIds: s.sourceDotIds.map((id) => marks[id - 1]!.id),
    actionType: s.actionType,
    startMs: s.startMs,
    endMs: s.endMs,
    dotTimeMs: s.dotTimeMs,
    actionCount: s.actionCount,
  }));
  return [records, interleaved.map((index) => records[index]!)];
}

const LAST_ROWS = 20;

/** The cells the multi-angle table draws for its last rows right after a change, read as it shows them. */
function lastRowsDrawn(state: PlanState, inputs: ReturnType<typeof storeInputs>, firstOfIds: Int32Array | null): number {
  const marks = inputs.markerData.dotRecords;
  const readers = angleCellReaders(state.multiAnglePlan!, inputs.videos, marks, firstOfIds);
  let shown = 0;
  for (let row = marks.length - LAST_ROWS; row < marks.length; row++) {
    for (const read of readers) {
      const cell = read(row);
      if (cell.kind === "segment") shown += cell.segment.endMs - cell.segment.startMs + cell.segment.sourceDotIds.length;
    }
  }
  return shown;
}

/** Per angle count: change, every segment read once beside plain records, last table rows by kind of ids. */
function largeRows(layout: string, marks: DotRecord[]): string[][] {
  // The changes first, before the reads below fill the heap with records.
  collectGarbage();
  const changes = ANGLES.map((angles) => {
    const inputs = storeInputs(marks, angles);
    return medianMs(() => revalidateOutputMode(inputs));
  });
  return ANGLES.map((angles, a) => {
    const inputs = storeInputs(marks, angles);
    const change = changes[a]!;
    const planned = revalidateOutputMode(inputs);
    const segments = [...planned.segments];
    const indexOf = new Map(segments.map((segment, index) => [segment, index]));
    const interleaved = [...(planned.multiAnglePlan?.segments ?? [])].map((segment) => indexOf.get(segment)!);
    const [read = NaN, plain = NaN] = mediansInTurns([
      () => {
        const fresh = revalidateOutputMode(inputs);
        return () => readEverySegmentOf(fresh);
      },
      () => () => plainRecordsOf(segments, interleaved, marks),
    ]);
    let drawn = ["", "", "", ""];
    if (angles > 1) {
      // The last case deselects an action on angle B: with repeated ids its look-up needs one
      // pass over B's kept marks after each change.
      const cases = [
        { withIds: marks, keptByB: null },
        { withIds: pairedIds(marks), keptByB: null },
        { withIds: pairedIds(marks), keptByB: new Set(["射门"]) },
      ];
      const [unique = NaN, paired = NaN, pairedFiltered = NaN] = mediansInTurns(
        cases.map(({ withIds, keptByB }) => {
          const idInputs = storeInputs(withIds, angles);
          idInputs.videos[1] = { ...idInputs.videos[1]!, selectedActions: keptByB };
          const firstOfIds = firstMarksOfIds(withIds);
          return () => {
            const fresh = revalidateOutputMode(idInputs);
            return () => lastRowsDrawn(fresh, idInputs, firstOfIds);
          };
        }),
      );
      drawn = [unique.toFixed(2), paired.toFixed(2), (paired / unique).toFixed(2), pairedFiltered.toFixed(2)];
    }
    return [layout, String(angles), change.toFixed(2), read.toFixed(2), plain.toFixed(2), (read / plain).toFixed(2), ...drawn];
  });
}

function printTable(title: string, rows: string[][]): void {
  const widths = rows[0]!.map((_, c) => Math.max(...rows.map((row) => row[c]!.length)));
  console.log(["", title, ...rows.map((row) => row.map((text, c) => cell(text, widths[c]!)).join("  "))].join("\n"));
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
  printTable("Planning per change (median of repeated runs)", rows);

  const size = Math.max(...SIZES);
  printTable(`${size} marks: change, reading every segment once, the multi-angle table's last ${LAST_ROWS} rows (medians, ms)`, [
    [
      "layout",
      "angles",
      "change",
      "read all once",
      "plain records",
      "read / plain",
      "last rows, unique ids",
      "ids in pairs",
      "pairs / unique",
      "pairs, B keeps 射门 only",
    ],
    ...largeRows("merged", mergedMarks(size)),
    ...largeRows("apart", apartMarks(size)),
  ]);
});
