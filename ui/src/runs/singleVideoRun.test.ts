import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setHost } from "../host";
import { NO_RUN_PROBLEMS, type DotRecord, type OutputMode, type ProgressInfo, type RunProblems } from "../records";
import { listOf } from "../readOnlyList";
import { installFakeHost } from "../testing/fakeHost";
import { makeVideo, mark } from "../testing/fixtures";
import { startClippingIn } from "./runController";
import { runSingleVideoPipeline } from "./singleVideoRun";
import { describeCalls, installRunHost } from "./testing/runHost";
import { loadRun, recordProgress } from "./testing/runStore";

const NOW = new Date(2024, 0, 2, 3, 4, 5);
const T = NOW.getTime();
const VIDEO = "/videos/game day.mp4";
const DIR = "/videos/game day_clips";

// Every clip and the merge name the run's one source, which none of their outputs may be.
const SOURCES = `sourcePaths=${JSON.stringify([VIDEO])}`;
const clip = (i: number, action: string, start: string, duration: string) =>
  `ffmpeg_clip videoPath=${VIDEO} outputPath=${DIR}/clip_${i}_${T}_${action}.mp4 startTime=${start} duration=${duration} ${SOURCES}`;
const clipAt = (speed: number) => (i: number, action: string, start: string, duration: string) =>
  `ffmpeg_clip_v2 videoPath=${VIDEO} outputPath=${DIR}/clip_${i}_${T}_${action}.mp4 startTime=${start} duration=${duration} target=null playbackSpeed=${speed} ${SOURCES}`;
const made = (i: number, action: string) => `${DIR}/clip_${i}_${T}_${action}.mp4`;
const MERGED = `${DIR}/highlight_merged_${T}.mp4`;
const merge = (...paths: string[]) => `ffmpeg_merge clipPaths=${JSON.stringify(paths)} outputPath=${MERGED} ${SOURCES}`;
const del = (path: string) => `delete_file filePath=${path}`;
const CREATE = `create_output_dir videoPath=${VIDEO}`;
const step = (current: number, total: number, action: string): ProgressInfo => ({ current, total, action });

// 射门 at 5 s and 进球 at 20 s cut to 0–7 s and 10–22 s of a one-minute video.
const TWO_MARKS = [mark(1, "射门", 5000), mark(2, "进球", 20000)];
const CLIP_0 = clip(0, "射门", "00:00:00.000", "00:00:07.000");
const CLIP_1 = clip(1, "进球", "00:00:10.000", "00:00:12.000");

let lines: unknown[][];
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  lines = [];
  vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => void lines.push(args));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(null);
});

function storeWith(marks: DotRecord[], mode: OutputMode, video = {}) {
  return loadRun(marks, [makeVideo({ id: "A", path: VIDEO, fileName: "game day.mp4", ...video })], mode);
}

type Outcome = { completed: [string, number, number, string | null] } | { error: string };

interface RunCase {
  name: string;
  mode: OutputMode;
  marks?: DotRecord[];
  video?: Parameters<typeof makeVideo>[0];
  rejects?: (cmd: string, args: Record<string, unknown>) => string | undefined;
  calls: string[];
  progress: ProgressInfo[];
  outcome: Outcome;
  console?: unknown[][];
  /** What the completion says was not made; none when not given. */
  problems?: RunProblems;
}

const failClip = (index: number) => (cmd: string, args: Record<string, unknown>) =>
  cmd.startsWith("ffmpeg_clip") && String(args["outputPath"]).includes(`/clip_${index}_`) ? `剪辑失败: clip ${index}` : undefined;

const CASES: RunCase[] = [
  {
    name: "clips: one stream copy per segment, no merge",
    mode: "clips",
    calls: [CREATE, CLIP_0, CLIP_1],
    progress: [step(1, 2, "射门"), step(2, 2, "进球")],
    outcome: { completed: [DIR, 2, 0, null] },
  },
  {
    name: "both: the clips, then the compilation",
    mode: "both",
    calls: [CREATE, CLIP_0, CLIP_1, merge(made(0, "射门"), made(1, "进球"))],
    progress: [step(1, 3, "射门"), step(2, 3, "进球"), step(3, 3, "合并高光合集")],
    outcome: { completed: [DIR, 2, 0, MERGED] },
  },
  {
    name: "merged: the clips are deleted after the merge, and still counted",
    mode: "merged",
    calls: [CREATE, CLIP_0, CLIP_1, merge(made(0, "射门"), made(1, "进球")), del(made(0, "射门")), del(made(1, "进球"))],
    progress: [step(1, 3, "射门"), step(2, 3, "进球"), step(3, 3, "合并高光合集")],
    outcome: { completed: [DIR, 2, 0, MERGED] },
  },
  {
    name: "merged: a rejected deletion does not stop the next one",
    mode: "merged",
    rejects: (cmd, args) => (cmd === "delete_file" && String(args["filePath"]).includes("clip_0") ? "删除文件失败: busy" : undefined),
    calls: [CREATE, CLIP_0, CLIP_1, merge(made(0, "射门"), made(1, "进球")), del(made(0, "射门")), del(made(1, "进球"))],
    progress: [step(1, 3, "射门"), step(2, 3, "进球"), step(3, 3, "合并高光合集")],
    outcome: { completed: [DIR, 2, 0, MERGED] },
  },
  {
    name: "a speed change re-encodes every clip without a target",
    mode: "both",
    video: { playbackSpeed: 0.25 },
    calls: [
      CREATE,
      clipAt(0.25)(0, "射门", "00:00:00.000", "00:00:07.000"),
      clipAt(0.25)(1, "进球", "00:00:10.000", "00:00:12.000"),
      merge(made(0, "射门"), made(1, "进球")),
    ],
    progress: [step(1, 3, "射门 · 0.25x（重编码）"), step(2, 3, "进球 · 0.25x（重编码）"), step(3, 3, "合并高光合集")],
    outcome: { completed: [DIR, 2, 0, MERGED] },
  },
  {
    name: "a speed within a millionth of 1 is no change",
    mode: "clips",
    video: { playbackSpeed: 1.0000005 },
    calls: [CREATE, CLIP_0, CLIP_1],
    progress: [step(1, 2, "射门"), step(2, 2, "进球")],
    outcome: { completed: [DIR, 2, 0, null] },
  },
  {
    name: "merged: a rejected merge keeps every clip and reports no compilation",
    mode: "merged",
    rejects: (cmd) => (cmd === "ffmpeg_merge" ? "合并失败: broken" : undefined),
    calls: [CREATE, CLIP_0, CLIP_1, merge(made(0, "射门"), made(1, "进球"))],
    progress: [step(1, 3, "射门"), step(2, 3, "进球"), step(3, 3, "合并高光合集")],
    outcome: { completed: [DIR, 2, 0, null] },
    console: [["合并失败:", "合并失败: broken"]],
    problems: { firstClipFailure: null, mergeFailures: [{ what: "高光合集", reason: "合并失败: broken" }] },
  },
  {
    name: "merged: one clip left of two stops the progress before the merge",
    mode: "merged",
    rejects: failClip(1),
    calls: [CREATE, CLIP_0, CLIP_1],
    progress: [step(1, 3, "射门"), step(2, 3, "进球")],
    outcome: { completed: [DIR, 1, 1, null] },
    console: [["片段 2 剪辑失败:", "剪辑失败: clip 1"]],
    problems: { firstClipFailure: { what: "片段 2", reason: "剪辑失败: clip 1" }, mergeFailures: [] },
  },
  {
    name: "merged: a single segment is a single step and stays",
    mode: "merged",
    marks: [mark(1, "射门", 1500)],
    calls: [CREATE, clip(0, "射门", "00:00:00.000", "00:00:03.500")],
    progress: [step(1, 1, "射门")],
    outcome: { completed: [DIR, 1, 0, null] },
  },
  {
    name: "a zero-length segment is never cut and counts as failed",
    mode: "both",
    marks: [mark(1, "射门", 5000), mark(2, "进球", 20000), mark(3, "射门", 40000)],
    video: { durationMs: 30000 },
    calls: [CREATE, CLIP_0, CLIP_1, merge(made(0, "射门"), made(1, "进球"))],
    progress: [step(1, 4, "射门"), step(2, 4, "进球"), step(3, 4, "射门"), step(4, 4, "合并高光合集")],
    outcome: { completed: [DIR, 2, 1, MERGED] },
    console: [["片段 3 剪辑失败:", "零长度片段，未剪辑"]],
    problems: { firstClipFailure: { what: "片段 3", reason: "零长度片段，未剪辑" }, mergeFailures: [] },
  },
  {
    name: "the first of several failed clips gives the completion its reason",
    mode: "both",
    marks: [...TWO_MARKS, mark(3, "射门", 40000)],
    rejects: (cmd, args) =>
      failClip(0)(cmd, args) ?? (String(args["outputPath"]).includes("/clip_2_") ? "FFmpeg 剪辑失败: No space left on device" : undefined),
    calls: [CREATE, CLIP_0, CLIP_1, clip(2, "射门", "00:00:30.000", "00:00:12.000")],
    progress: [step(1, 4, "射门"), step(2, 4, "进球"), step(3, 4, "射门")],
    outcome: { completed: [DIR, 1, 2, null] },
    console: [
      ["片段 1 剪辑失败:", "剪辑失败: clip 0"],
      ["片段 3 剪辑失败:", "FFmpeg 剪辑失败: No space left on device"],
    ],
    problems: { firstClipFailure: { what: "片段 1", reason: "剪辑失败: clip 0" }, mergeFailures: [] },
  },
  {
    name: "every clip failing ends in the banner and merges nothing",
    mode: "both",
    rejects: (cmd) => (cmd === "ffmpeg_clip" ? "剪辑失败: no space" : undefined),
    calls: [CREATE, CLIP_0, CLIP_1],
    progress: [step(1, 3, "射门"), step(2, 3, "进球")],
    outcome: { error: "剪辑失败: Error: 所有片段剪辑均失败，请检查视频文件和 FFmpeg 安装" },
    console: [
      ["片段 1 剪辑失败:", "剪辑失败: no space"],
      ["片段 2 剪辑失败:", "剪辑失败: no space"],
    ],
  },
  {
    name: "a rejected output folder cuts nothing",
    mode: "both",
    rejects: (cmd) => (cmd === "create_output_dir" ? "创建输出目录失败: Permission denied (os error 13)" : undefined),
    calls: [CREATE],
    progress: [],
    outcome: { error: "剪辑失败: 创建输出目录失败: Permission denied (os error 13)" },
  },
];

describe("single-video run through the start button", () => {
  it.each(CASES)(
    "$name",
    async ({ mode, marks = TWO_MARKS, video = {}, rejects, calls, progress, outcome, console: logged = [], problems }) => {
      const host = installRunHost(rejects === undefined ? {} : { rejects });
      const store = storeWith(marks, mode, video);
      const seen = recordProgress(store);
      const statuses: string[] = [];
      store.subscribe((s) => statuses.push(s.status));

      await startClippingIn(store);

      expect(host.mostPending).toBe(1);
      expect(describeCalls(host)).toEqual(calls);
      expect(seen).toEqual(progress);
      expect(lines).toEqual(logged);
      const s = store.getState();
      if ("completed" in outcome) {
        const [outputDir, clipCount, failedCount, mergedPath] = outcome.completed;
        expect(s).toMatchObject({ status: "completed", outputDir, clipCount, failedCount, mergedPath, progress: null, error: null });
        expect({ firstClipFailure: s.firstClipFailure, mergeFailures: s.mergeFailures }).toEqual(problems ?? NO_RUN_PROBLEMS);
      } else {
        expect(s).toMatchObject({ status: "error", error: { code: "CLIP_FAILED", message: outcome.error } });
      }
      // Processing from the press until the end, and never back to ready in between.
      expect(statuses[0]).toBe("processing");
      expect(statuses.slice(0, -1).every((status) => status === "processing")).toBe(true);
    },
  );

  it("keeps the separators of the folder the command returned and joins with /", async () => {
    installFakeHost({ create_output_dir: () => "C:\\videos\\game_clips", ffmpeg_clip: (args) => args["outputPath"] });
    const result = await runSingleVideoPipeline("C:\\videos\\game.mp4", listOf([segment(0, 7000)]), "both", () => {});
    expect(result).toEqual({
      outputDir: "C:\\videos\\game_clips",
      clipPaths: [`C:\\videos\\game_clips/clip_0_${T}_射门.mp4`],
      mergedPath: null,
      problems: NO_RUN_PROBLEMS,
    });
  });

  it("fails before any command without segments", async () => {
    const host = installRunHost();
    await expect(runSingleVideoPipeline(VIDEO, listOf([]), "both", () => {})).rejects.toThrow("没有可剪辑的片段");
    expect(host.calls).toEqual([]);
  });
});

function segment(startMs: number, endMs: number) {
  return { sourceVideoId: "A", sourceDotIds: [1], actionType: "射门", startMs, endMs, dotTimeMs: startMs, actionCount: 1 };
}
