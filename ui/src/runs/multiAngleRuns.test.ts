import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setHost } from "../host";
import { NO_RUN_PROBLEMS, type OutputMode, type ProgressInfo, type RunProblems, type VideoSource } from "../records";
import { listOf } from "../readOnlyList";
import { makeVideo, mark } from "../testing/fixtures";
import { runMultiAnglePerAnglePipeline } from "./perAngleRun";
import { runMultiAngleInterleavedPipeline } from "./interleavedRun";
import { startClippingIn } from "./runController";
import { describeCalls, installRunHost, type RunHostScript } from "./testing/runHost";
import { loadRun, recordProgress } from "./testing/runStore";

const NOW = new Date(2024, 0, 2, 3, 4, 5);
const TAG = "20240102_030405";
const UUID = "1234abcd-0000-4000-8000-000000000000";

// Baseline A (1080p, audio, one minute) and B (720p 25 fps, silent, 30 s, 5 s either side).
// Marks 射门 5 s, 进球 20 s, 射门 40 s: the third lies after B's end and gives B a zero-length segment.
const A = makeVideo({ id: "A", path: "/match/left.mp4", fileName: "left.mp4" });
const B = makeVideo({
  id: "B",
  path: "/match/right.mov",
  fileName: "right.mov",
  width: 1280,
  height: 720,
  avgFpsNum: 25,
  avgFpsDen: 1,
  hasAudio: false,
  aCodec: null,
  durationMs: 30000,
  preSeconds: 5,
  postSeconds: 5,
});
const MARKS = [mark(1, "射门", 5000), mark(2, "进球", 20000), mark(3, "射门", 40000)];
const TARGET = JSON.stringify({ width: 1920, height: 1080, fpsNum: 30000, fpsDen: 1001, ensureAudio: true });

// Every clip and merge names the run's sources, which none of their outputs may be.
const SOURCES = `sourcePaths=${JSON.stringify([A.path, B.path])}`;
const v2 = (video: VideoSource, outputPath: string, start: string, duration: string, speed: number) =>
  `ffmpeg_clip_v2 videoPath=${video.path} outputPath=${outputPath} startTime=${start} duration=${duration} target=${TARGET} playbackSpeed=${speed} ${SOURCES}`;
const mergeInto = (outputPath: string, paths: string[]) =>
  `ffmpeg_merge clipPaths=${JSON.stringify(paths)} outputPath=${outputPath} ${SOURCES}`;
const step = (current: number, total: number, action: string): ProgressInfo => ({ current, total, action });

let consoleLines: unknown[][];
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  vi.spyOn(globalThis.crypto, "randomUUID").mockReturnValue(UUID);
  consoleLines = [];
  vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => void consoleLines.push(args));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(null);
});

function storeOf(videos: VideoSource[], mode: OutputMode) {
  return loadRun(MARKS, videos, mode);
}

/**
 * Starts a run and records the progress, the calls and the status each command sees when it
 * answers, a macrotask after it was called (a run that does not wait for it has moved on by then).
 */
async function press(store: ReturnType<typeof storeOf>, script: RunHostScript) {
  const statusAt: Record<string, string> = {};
  const host = installRunHost({
    ...script,
    during: async (cmd) => {
      await new Promise((settle) => setTimeout(settle, 0));
      statusAt[cmd] = store.getState().status;
    },
  });
  const progress = recordProgress(store);
  await startClippingIn(store);
  expect(host.mostPending).toBeLessThanOrEqual(1);
  return { calls: describeCalls(host), progress, statusAt, state: store.getState() };
}

describe("interleaved run", () => {
  const SAVE = "/out/合集 final's.mp4";
  const TMP = `/out/.tmp_clips_1234abcd`;
  const clipA0 = v2(A, `${TMP}/0000_A_射门.mp4`, "00:00:00.000", "00:00:07.000", 1);
  const clipB1 = v2(B, `${TMP}/0001_B_射门.mp4`, "00:00:00.000", "00:00:10.000", 2);
  const clipA2 = v2(A, `${TMP}/0002_A_进球.mp4`, "00:00:10.000", "00:00:12.000", 1);
  const clipB3 = v2(B, `${TMP}/0003_B_进球.mp4`, "00:00:15.000", "00:00:10.000", 2);
  const clipA4 = v2(A, `${TMP}/0004_A_射门.mp4`, "00:00:30.000", "00:00:12.000", 1);
  const made = ["0000_A_射门", "0001_B_射门", "0002_A_进球", "0003_B_进球", "0004_A_射门"].map((n) => `${TMP}/${n}.mp4`);
  const PICK = `pick_save_path defaultDir=/match defaultFileName=left_multiangle_${TAG}.mp4 ${SOURCES}`;
  const CREATE = `create_dir dirPath=${TMP} temporary=true`;
  const REMOVE = `delete_path path=${TMP} recursive=true`;
  const PROGRESS = [
    step(1, 6, "射门 · left.mp4（重编码）"),
    step(2, 6, "射门 · right.mov（重编码） · 2x"),
    step(3, 6, "进球 · left.mp4（重编码）"),
    step(4, 6, "进球 · right.mov（重编码） · 2x"),
    step(5, 6, "射门 · left.mp4（重编码）"),
    step(6, 6, "合并交错合集"),
  ];

  it.each([
    {
      name: "success: A1 B1 A2 B2 A3 merged into the chosen file, the temporary folder removed last",
      rejects: undefined,
      calls: [PICK, CREATE, clipA0, clipB1, clipA2, clipB3, clipA4, mergeInto(SAVE, made), REMOVE],
      progress: PROGRESS,
      end: { status: "completed", outputDir: "/out", clipCount: 5, failedCount: 0, mergedPath: SAVE },
    },
    {
      name: "a rejected removal of the temporary folder is ignored",
      rejects: (cmd: string) => (cmd === "delete_path" ? "删除失败: busy" : undefined),
      calls: [PICK, CREATE, clipA0, clipB1, clipA2, clipB3, clipA4, mergeInto(SAVE, made), REMOVE],
      progress: PROGRESS,
      end: { status: "completed", outputDir: "/out", clipCount: 5, mergedPath: SAVE },
    },
    {
      name: "a rejected clip stops the run; the temporary folder is still removed last",
      rejects: (cmd: string, args: Record<string, unknown>) =>
        cmd === "ffmpeg_clip_v2" && String(args["outputPath"]).endsWith("0001_B_射门.mp4") ? "剪辑失败: bad frame" : undefined,
      calls: [PICK, CREATE, clipA0, clipB1, REMOVE],
      progress: PROGRESS.slice(0, 2),
      end: { status: "error", error: { code: "CLIP_FAILED", message: "多视角合集失败: 剪辑失败: bad frame" } },
    },
    {
      name: "a rejected merge fails the run; the temporary folder is still removed last",
      rejects: (cmd: string) => (cmd === "ffmpeg_merge" ? "合并失败: exit 1" : undefined),
      calls: [PICK, CREATE, clipA0, clipB1, clipA2, clipB3, clipA4, mergeInto(SAVE, made), REMOVE],
      progress: PROGRESS,
      end: { status: "error", error: { code: "CLIP_FAILED", message: "多视角合集失败: 合并失败: exit 1" } },
    },
    {
      name: "a rejected temporary folder fails before anything is cut, and nothing is removed",
      rejects: (cmd: string) => (cmd === "create_dir" ? "创建目录失败: Read-only file system (os error 30)" : undefined),
      calls: [PICK, CREATE],
      progress: [],
      end: {
        status: "error",
        error: { code: "CLIP_FAILED", message: "多视角合集失败: 创建目录失败: Read-only file system (os error 30)" },
      },
    },
  ])("$name", async ({ rejects, calls, progress, end }) => {
    const store = storeOf([A, B], "multi_angle_merged");
    // Changed on the card after the plan was made: the run uses it all the same.
    store.getState().setVideoPlaybackSpeed("B", 2);
    const run = await press(store, rejects === undefined ? { savePath: SAVE } : { savePath: SAVE, rejects });
    expect(run.calls).toEqual(calls);
    expect(run.progress).toEqual(progress);
    expect(run.state).toMatchObject(end);
    if (calls.includes(REMOVE)) expect(run.statusAt["delete_path"]).toBe("processing");
  });

  it("fails without a command when the shared marks lie past every video's end", async () => {
    const late = [mark(7, "射门", 100_000)];
    const store = storeOf([A, B], "both");
    store.getState().setMarker("/m/late.csv", "late.csv", { sportType: "足球", dotRecords: late, totalDots: 1 });
    store.getState().setOutputMode("multi_angle_merged");
    expect(store.getState()).toMatchObject({ outputMode: "multi_angle_merged", status: "ready" });
    const run = await press(store, { savePath: SAVE });
    expect(run.calls).toEqual([PICK]);
    expect(run.state.error).toEqual({
      code: "CLIP_FAILED",
      message: "多视角合集失败: Error: 交错合集没有可剪辑的片段（filter 后 dot 交集为空）",
    });
  });

  it("fails for a segment whose video the plan does not hold, and removes the temporary folder", async () => {
    const plan = storeOf([A, B], "multi_angle_merged").getState().multiAnglePlan!;
    const broken = { ...plan, segments: listOf([{ ...plan.segments.at(0)!, sourceVideoId: "gone" }]) };
    const host = installRunHost();
    await expect(runMultiAngleInterleavedPipeline(broken, SAVE, () => {})).rejects.toThrow("segment 引用的视频已不存在: gone");
    expect(describeCalls(host)).toEqual([CREATE, REMOVE]);
  });

  it("merges a single clip, its temporary folder beside a save path whose folder name holds a backslash", async () => {
    const plan = storeOf([A, B], "multi_angle_merged").getState().multiAnglePlan!;
    const single = { ...plan, segments: plan.segments.slice(1, 2) };
    const host = installRunHost();
    const save = "/home/u/match\\2024/m.mp4";
    const result = await runMultiAngleInterleavedPipeline(single, save, () => {}, new Map([["B", 1]]));
    const tmp = "/home/u/match\\2024/.tmp_clips_1234abcd";
    expect(describeCalls(host)).toEqual([
      `create_dir dirPath=${tmp} temporary=true`,
      v2(B, `${tmp}/0000_B_射门.mp4`, "00:00:00.000", "00:00:10.000", 1),
      mergeInto(save, [`${tmp}/0000_B_射门.mp4`]),
      `delete_path path=${tmp} recursive=true`,
    ]);
    expect(result).toEqual({ outputDir: "/home/u/match\\2024", clipPaths: [`${tmp}/0000_B_射门.mp4`], collectionPath: save });
  });
});

describe("per-angle run", () => {
  const ROOT = `/match/left_perangle_${TAG}`;
  const DA = `${ROOT}/A_left`;
  const DB = `${ROOT}/B_right`;
  const aClips = [`${DA}/0000_射门.mp4`, `${DA}/0001_进球.mp4`, `${DA}/0002_射门.mp4`];
  const bClips = [`${DB}/0000_射门.mp4`, `${DB}/0001_进球.mp4`];
  const A_CUTS = [
    v2(A, aClips[0]!, "00:00:00.000", "00:00:07.000", 1),
    v2(A, aClips[1]!, "00:00:10.000", "00:00:12.000", 1),
    v2(A, aClips[2]!, "00:00:30.000", "00:00:12.000", 1),
  ];
  // B's third segment (30–30 s) has no length: it is neither cut nor counted.
  const B_CUTS = [v2(B, bClips[0]!, "00:00:00.000", "00:00:10.000", 0.5), v2(B, bClips[1]!, "00:00:15.000", "00:00:10.000", 0.5)];
  const mkdir = (dir: string) => `create_dir dirPath=${dir}`;
  const del = (path: string) => `delete_file filePath=${path}`;
  const A_STEPS = ["射门", "进球", "射门"].map((action) => `${action} · left.mp4（重编码）`);
  const B_STEPS = ["射门", "进球"].map((action) => `${action} · right.mov（重编码） · 0.5x`);
  const failB1 = (cmd: string, args: Record<string, unknown>) =>
    cmd === "ffmpeg_clip_v2" && args["outputPath"] === bClips[1] ? "剪辑失败: bad frame" : undefined;

  it.each([
    {
      name: "clips: a folder per angle, no merge",
      mode: "clips" as const,
      rejects: undefined,
      calls: [mkdir(ROOT), mkdir(DA), ...A_CUTS, mkdir(DB), ...B_CUTS],
      steps: [...A_STEPS, ...B_STEPS],
      total: 5,
      clipCount: 5,
      failed: 0,
      problems: NO_RUN_PROBLEMS,
      log: [],
    },
    {
      name: "clips: every clip of an angle whose video is gone is counted, the first one's reason kept",
      mode: "clips" as const,
      rejects: (cmd: string, args: Record<string, unknown>) =>
        cmd === "ffmpeg_clip_v2" && args["videoPath"] === B.path ? `视频文件不存在: ${B.path}` : undefined,
      calls: [mkdir(ROOT), mkdir(DA), ...A_CUTS, mkdir(DB), ...B_CUTS],
      steps: [...A_STEPS, ...B_STEPS],
      total: 5,
      clipCount: 3,
      failed: 2,
      problems: { firstClipFailure: { what: "B 机位片段 1", reason: `视频文件不存在: ${B.path}` }, mergeFailures: [] },
      log: [
        ["[B] 片段 1 剪辑失败:", `视频文件不存在: ${B.path}`],
        ["[B] 片段 2 剪辑失败:", `视频文件不存在: ${B.path}`],
      ],
    },
    {
      name: "both: each angle's clips, then its compilation",
      mode: "both" as const,
      rejects: undefined,
      calls: [
        mkdir(ROOT),
        mkdir(DA),
        ...A_CUTS,
        mergeInto(`${DA}/A_合集.mp4`, aClips),
        mkdir(DB),
        ...B_CUTS,
        mergeInto(`${DB}/B_合集.mp4`, bClips),
      ],
      steps: [...A_STEPS, "合并 A 机位合集 · left.mp4", ...B_STEPS, "合并 B 机位合集 · right.mov"],
      total: 7,
      clipCount: 7,
      failed: 0,
      problems: NO_RUN_PROBLEMS,
      log: [],
    },
    {
      name: "merged: each angle's clips are deleted after its merge; only compilations are reported",
      mode: "merged" as const,
      rejects: (cmd: string) => (cmd === "delete_file" ? "删除文件失败: busy" : undefined),
      calls: [
        mkdir(ROOT),
        mkdir(DA),
        ...A_CUTS,
        mergeInto(`${DA}/A_合集.mp4`, aClips),
        ...aClips.map(del),
        mkdir(DB),
        ...B_CUTS,
        mergeInto(`${DB}/B_合集.mp4`, bClips),
        ...bClips.map(del),
      ],
      steps: [...A_STEPS, "合并 A 机位合集 · left.mp4", ...B_STEPS, "合并 B 机位合集 · right.mov"],
      total: 7,
      clipCount: 2,
      failed: 0,
      problems: NO_RUN_PROBLEMS,
      log: [],
    },
    {
      name: "merged: an angle left with one clip keeps and reports it",
      mode: "merged" as const,
      rejects: failB1,
      calls: [mkdir(ROOT), mkdir(DA), ...A_CUTS, mergeInto(`${DA}/A_合集.mp4`, aClips), ...aClips.map(del), mkdir(DB), ...B_CUTS],
      steps: [...A_STEPS, "合并 A 机位合集 · left.mp4", ...B_STEPS],
      total: 7,
      clipCount: 2,
      failed: 1,
      problems: { firstClipFailure: { what: "B 机位片段 2", reason: "剪辑失败: bad frame" }, mergeFailures: [] },
      log: [["[B] 片段 2 剪辑失败:", "剪辑失败: bad frame"]],
    },
    {
      name: "merged: an angle whose merge fails keeps and reports its clips",
      mode: "merged" as const,
      rejects: (cmd: string, args: Record<string, unknown>) =>
        cmd === "ffmpeg_merge" && String(args["outputPath"]).endsWith("A_合集.mp4") ? "合并失败: exit 1" : undefined,
      calls: [
        mkdir(ROOT),
        mkdir(DA),
        ...A_CUTS,
        mergeInto(`${DA}/A_合集.mp4`, aClips),
        mkdir(DB),
        ...B_CUTS,
        mergeInto(`${DB}/B_合集.mp4`, bClips),
        ...bClips.map(del),
      ],
      steps: [...A_STEPS, "合并 A 机位合集 · left.mp4", ...B_STEPS, "合并 B 机位合集 · right.mov"],
      total: 7,
      clipCount: 4,
      failed: 0,
      problems: { firstClipFailure: null, mergeFailures: [{ what: "A 机位合集", reason: "合并失败: exit 1" }] },
      log: [["[A] 合并失败，保留独立片段:", "合并失败: exit 1"]],
    },
    {
      name: "merged: on a full disk no compilation is made; each angle says so and keeps its clips",
      mode: "merged" as const,
      rejects: (cmd: string) => (cmd === "ffmpeg_merge" ? "FFmpeg 合并失败: No space left on device" : undefined),
      calls: [
        mkdir(ROOT),
        mkdir(DA),
        ...A_CUTS,
        mergeInto(`${DA}/A_合集.mp4`, aClips),
        mkdir(DB),
        ...B_CUTS,
        mergeInto(`${DB}/B_合集.mp4`, bClips),
      ],
      steps: [...A_STEPS, "合并 A 机位合集 · left.mp4", ...B_STEPS, "合并 B 机位合集 · right.mov"],
      total: 7,
      clipCount: 5,
      failed: 0,
      problems: {
        firstClipFailure: null,
        mergeFailures: [
          { what: "A 机位合集", reason: "FFmpeg 合并失败: No space left on device" },
          { what: "B 机位合集", reason: "FFmpeg 合并失败: No space left on device" },
        ],
      },
      log: [
        ["[A] 合并失败，保留独立片段:", "FFmpeg 合并失败: No space left on device"],
        ["[B] 合并失败，保留独立片段:", "FFmpeg 合并失败: No space left on device"],
      ],
    },
  ])("$name", async ({ mode, rejects, calls, steps, total, clipCount, failed, problems, log }) => {
    const store = storeOf([A, B], mode);
    store.getState().setVideoPlaybackSpeed("B", 0.5);
    const run = await press(store, rejects === undefined ? {} : { rejects });
    expect(run.calls).toEqual(calls);
    expect(run.progress).toEqual(steps.map((action, i) => step(i + 1, total, action)));
    expect(run.state).toMatchObject({ status: "completed", outputDir: ROOT, clipCount, failedCount: failed, mergedPath: null });
    expect({ firstClipFailure: run.state.firstClipFailure, mergeFailures: run.state.mergeFailures }).toEqual(
      problems satisfies RunProblems,
    );
    expect(consoleLines).toEqual(log);
  });

  it("reports the files it made, angle after angle", async () => {
    const plan = storeOf([A, B], "both").getState().multiAnglePlan!;
    installRunHost();
    const result = await runMultiAnglePerAnglePipeline(plan, "both", ROOT, () => {});
    expect(result).toEqual({
      outputDir: ROOT,
      clipPaths: [...aClips, `${DA}/A_合集.mp4`, ...bClips, `${DB}/B_合集.mp4`],
      collectionPath: null,
      failedCount: 0,
      problems: NO_RUN_PROBLEMS,
    });
  });

  it("names each clip by its place in the angle's list, also after a skipped zero-length segment", async () => {
    // 射门, 进球, 射门 all at 20 s: each angle's 进球 is squeezed to no length between two 射门 ranges.
    const store = storeOf([A, B], "clips");
    const sameTime = [mark(1, "射门", 20000), mark(2, "进球", 20000), mark(3, "射门", 20000)];
    store.getState().setMarker("/m/same.csv", "same.csv", { sportType: "足球", dotRecords: sameTime, totalDots: 3 });
    const run = await press(store, {
      rejects: (cmd, args) =>
        cmd === "ffmpeg_clip_v2" && args["outputPath"] === `${DA}/0002_射门.mp4` ? "剪辑失败: bad frame" : undefined,
    });
    expect(run.calls).toEqual([
      mkdir(ROOT),
      mkdir(DA),
      v2(A, `${DA}/0000_射门.mp4`, "00:00:10.000", "00:00:06.000", 1),
      v2(A, `${DA}/0002_射门.mp4`, "00:00:16.000", "00:00:06.000", 1),
      mkdir(DB),
      v2(B, `${DB}/0000_射门.mp4`, "00:00:15.000", "00:00:05.000", 1),
      v2(B, `${DB}/0002_射门.mp4`, "00:00:20.000", "00:00:05.000", 1),
    ]);
    expect(run.progress.map((p) => [p.current, p.total])).toEqual([
      [1, 4],
      [2, 4],
      [3, 4],
      [4, 4],
    ]);
    expect(consoleLines).toEqual([["[A] 片段 3 剪辑失败:", "剪辑失败: bad frame"]]);
    // The skipped zero-length segments are not failures; the rejected clip is.
    expect(run.state).toMatchObject({
      status: "completed",
      clipCount: 3,
      failedCount: 1,
      firstClipFailure: { what: "A 机位片段 3", reason: "剪辑失败: bad frame" },
    });
  });

  it("keeps a backslash in a folder or file name as part of the name", async () => {
    const left = makeVideo({ ...A, path: "/home/u/match\\2024/left\\cam.mp4", fileName: "left\\cam.mp4" });
    const right = makeVideo({ ...B, path: "/home/u/match\\2024/right.mov" });
    const run = await press(storeOf([left, right], "clips"), {});
    const root = `/home/u/match\\2024/left\\cam_perangle_${TAG}`;
    expect(run.calls.filter((call) => call.startsWith("create_dir"))).toEqual([
      mkdir(root),
      mkdir(`${root}/A_left\\cam`),
      mkdir(`${root}/B_right`),
    ]);
    expect(run.state).toMatchObject({ status: "completed", outputDir: root });
  });

  it("gives an angle without segments no folder and keeps the letters of the list", async () => {
    const store = storeOf([makeVideo({ ...A, selectedActions: new Set() }), B], "both");
    const run = await press(store, {});
    expect(run.calls.filter((call) => call.startsWith("create_dir"))).toEqual([mkdir(ROOT), mkdir(DB)]);
    expect(run.state).toMatchObject({ status: "completed", clipCount: 3 });
  });

  it("fails when an angle folder is rejected, keeping what the earlier angles made", async () => {
    const store = storeOf([A, B], "clips");
    const run = await press(store, {
      rejects: (cmd, args) =>
        cmd === "create_dir" && args["dirPath"] === DB ? "创建目录失败: No space left on device (os error 28)" : undefined,
    });
    expect(run.calls).toEqual([mkdir(ROOT), mkdir(DA), ...A_CUTS.map((c) => c.replace("playbackSpeed=0.5", "playbackSpeed=1")), mkdir(DB)]);
    expect(run.state.error).toEqual({
      code: "CLIP_FAILED",
      message: "多视角各机位剪辑失败: 创建目录失败: No space left on device (os error 28)",
    });
  });

  it("refuses the interleaved mode before any command", async () => {
    const plan = storeOf([A, B], "both").getState().multiAnglePlan!;
    const host = installRunHost();
    await expect(runMultiAnglePerAnglePipeline(plan, "multi_angle_merged", ROOT, () => {})).rejects.toThrow(
      "multi_angle_merged 应走 runMultiAngleInterleavedPipeline",
    );
    expect(host.calls).toEqual([]);
  });
});
