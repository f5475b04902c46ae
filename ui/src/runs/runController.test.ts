import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setHost } from "../host";
import { addVideoFromPath } from "../intake/videoIntake";
import { importMarkerFile } from "../intake/markerIntake";
import type { StoreApi } from "zustand";
import { createAppStore, initialAppState, useAppStore, type AppStateFields, type AppStore } from "../store";
import { makeProbe, makeVideo, mark } from "../testing/fixtures";
import { startClippingIn, startGuardOf } from "./runController";
import { describeCalls, installRunHost } from "./testing/runHost";
import { loadRun } from "./testing/runStore";

const MARKS = [mark(1, "射门", 5000), mark(2, "进球", 20000)];
const A = makeVideo({ id: "A", path: "/match/left.mp4", fileName: "left.mp4" });
const B = makeVideo({ id: "B", path: "/match/right.mp4", fileName: "right.mp4" });

type Store = StoreApi<AppStore>;

function loaded(store: Store, videos = [A], mode: AppStateFields["outputMode"] = "both"): Store {
  return loadRun(MARKS, videos, mode, store);
}

const DATA_FIELDS = [
  "videos",
  "markerData",
  "segments",
  "multiAnglePlan",
  "status",
  "progress",
  "outputDir",
  "clipCount",
  "mergedPath",
  "failedCount",
  "firstClipFailure",
  "mergeFailures",
  "error",
  "outputMode",
] as const satisfies readonly (keyof AppStateFields)[];

/** The data fields, for "nothing changed" comparisons. */
function fieldsOf(store: Store): Partial<AppStateFields> {
  const state = store.getState();
  return Object.fromEntries(DATA_FIELDS.map((field) => [field, state[field]]));
}

function deferred<T>() {
  let settle!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (settle = resolve));
  return { promise, settle };
}

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(() => {
  vi.restoreAllMocks();
  setHost(null);
});

describe("start refused", () => {
  it.each([
    ["before the FFmpeg check", (s: Store) => s.setState({ ffmpegReady: false })],
    ["while an error is shown", (s: Store) => s.getState().setError({ code: "VIDEO_LOAD_FAILED", message: "视频加载失败: x" })],
    ["after a completed run", (s: Store) => s.getState().setCompleted("/out", 1, 0, null)],
    ["during a run", (s: Store) => s.getState().startProcessing()],
    [
      "with a video of no length, which gives no segment",
      (s: Store) => {
        s.getState().removeVideo("A");
        s.getState().addVideo(makeVideo({ ...A, durationMs: null }));
        expect(s.getState()).toMatchObject({ status: "ready" });
        expect(s.getState().segments.toArray()).toEqual([]);
      },
    ],
    ["without videos", (s: Store) => s.setState({ videos: [] })],
  ])("%s: no command, nothing changes", async (_name, arrange) => {
    const store = loaded(createAppStore());
    arrange(store);
    const before = fieldsOf(store);
    const host = installRunHost({ savePath: "/out/x.mp4" });
    await startClippingIn(store);
    expect(host.calls).toEqual([]);
    expect(fieldsOf(store)).toEqual(before);
  });

  it("several videos without a plan: the banner, without passing through processing", async () => {
    const store = loaded(createAppStore(), [A, B], "clips");
    store.setState({ multiAnglePlan: null });
    const statuses: string[] = [];
    store.subscribe((s) => statuses.push(s.status));
    const host = installRunHost();
    await startClippingIn(store);
    expect(host.calls).toEqual([]);
    expect(statuses).toEqual(["error"]);
    expect(store.getState().error).toEqual({ code: "CLIP_FAILED", message: "多视角计划未生成，请检查打点与视频是否匹配" });
  });
});

describe("save dialog of the multi-angle compilation", () => {
  it.each([
    ["cancelled", null],
    ["answered with an empty text", ""],
  ])("%s: the page stays exactly as it was", async (_name, answer) => {
    const store = loaded(createAppStore(), [A, B], "multi_angle_merged");
    const before = fieldsOf(store);
    const host = installRunHost({ savePath: answer });
    await startClippingIn(store);
    expect(describeCalls(host)).toEqual([
      expect.stringMatching(
        /^pick_save_path defaultDir=\/match defaultFileName=left_multiangle_\d{8}_\d{6}\.mp4 sourcePaths=\["\/match\/left.mp4","\/match\/right.mp4"\]$/,
      ),
    ]);
    expect(fieldsOf(store)).toEqual(before);
    expect(startGuardOf(store).getState().pending).toBe(false);
  });

  it("rejected: the banner, nothing started", async () => {
    const store = loaded(createAppStore(), [A, B], "multi_angle_merged");
    const host = installRunHost({ rejects: (cmd) => (cmd === "pick_save_path" ? "打开对话框失败: no display" : undefined) });
    await startClippingIn(store);
    expect(host.calls).toHaveLength(1);
    expect(store.getState()).toMatchObject({
      status: "error",
      error: { code: "CLIP_FAILED", message: "选择输出路径失败: 打开对话框失败: no display" },
    });
  });
});

describe("a save path that is a source video", () => {
  it("is refused by the program, which the page asks with the run's sources: the banner, nothing made", async () => {
    const store = loaded(createAppStore(), [A, B], "multi_angle_merged");
    const statuses: string[] = [];
    store.subscribe((s) => statuses.push(s.status));
    // What the program answers when the chosen file is one of the sources it was given.
    const host = installRunHost({
      savePath: B.path,
      rejects: (cmd, args) =>
        cmd === "pick_save_path" && (args["sourcePaths"] as string[]).includes(B.path)
          ? `输出文件与源视频是同一个文件: ${B.path}`
          : undefined,
    });
    await startClippingIn(store);
    expect(host.calls.map((call) => call.cmd)).toEqual(["pick_save_path"]);
    expect(statuses).toEqual(["error"]);
    expect(store.getState().error).toEqual({
      code: "CLIP_FAILED",
      message: "选择输出路径失败: 输出文件与源视频是同一个文件: /match/right.mp4",
    });
  });
});

describe("start guard", () => {
  it.each([
    ["while a run is going on", [A], "both", "create_output_dir"],
    ["while the save dialog is open", [A, B], "multi_angle_merged", "pick_save_path"],
  ] as const)("a second press %s does nothing", async (_name, videos, mode, firstCommand) => {
    const store = loaded(createAppStore(), [...videos], mode);
    const hold = deferred<void>();
    const host = installRunHost({ savePath: null, during: (cmd) => (cmd === firstCommand ? hold.promise : undefined) });

    const first = startClippingIn(store);
    await vi.waitFor(() => expect(host.calls).toHaveLength(1));
    expect(startGuardOf(store).getState().pending).toBe(true);
    await startClippingIn(store);
    expect(host.calls).toHaveLength(1);

    hold.settle();
    await first;
    expect(startGuardOf(store).getState().pending).toBe(false);
    expect(host.calls.filter((call) => call.cmd === firstCommand)).toHaveLength(1);
  });

  it("lets the next press through once a run has ended", async () => {
    const store = loaded(createAppStore(), [A], "clips");
    const host = installRunHost();
    await startClippingIn(store);
    store.getState().clearError();
    store.getState().updateVideoClipSettings("A", {});
    await startClippingIn(store);
    expect(host.calls.filter((call) => call.cmd === "create_output_dir")).toHaveLength(2);
  });
});

describe("results that arrive during a run", () => {
  const PROBE = makeProbe({ durationMs: 90_000, rFpsNum: 25, rFpsDen: 1, avgFpsNum: 25, avgFpsDen: 1 });

  beforeEach(() => useAppStore.setState(initialAppState()));

  it.each([
    ["the run completes", undefined, { status: "completed", outputDir: "/match/left_clips", clipCount: 2 }],
    ["the run fails", "剪辑失败: disk full", { status: "error" }],
  ])("wait until %s, then the plan is recomputed and the run's outcome shown", async (_name, clipFailure, after) => {
    loaded(useAppStore, [A], "clips");
    const seenDuringRun: string[] = [];
    let started = false;
    installRunHost({
      rejects: (cmd) => (cmd === "ffmpeg_clip" ? clipFailure : undefined),
      during: async (cmd) => {
        if (cmd === "ffmpeg_clip" && !started) {
          started = true;
          // A probe and a marker import that the user started before pressing start.
          await Promise.all([addVideoFromPath("/match/late.mp4"), importMarkerFile("/m/late.csv")]);
        }
        seenDuringRun.push(useAppStore.getState().status);
      },
      others: { ffmpeg_probe: () => PROBE, read_file_text: () => "1.5,传球\n8,传球\n" },
    });

    await startClippingIn(useAppStore);

    expect(seenDuringRun).toEqual(["processing", "processing", "processing"]);
    const s = useAppStore.getState();
    expect(s.videos.map((v) => v.fileName)).toEqual(["left.mp4", "late.mp4"]);
    expect(s.markerFileName).toBe("late.csv");
    expect(s).toMatchObject(after);
    expect(s.segments.toArray().map((seg) => seg.actionType)).toEqual(["传球", "传球"]);
    if (clipFailure !== undefined) {
      expect(s.error?.message).toBe("剪辑失败: Error: 所有片段剪辑均失败，请检查视频文件和 FFmpeg 安装");
    }
  });

  it("a probe failure during a run waits too, and its banner shows beside the report", async () => {
    loaded(useAppStore, [A], "clips");
    let statusAfterFailure = "";
    installRunHost({
      during: async (cmd, args) => {
        if (cmd === "ffmpeg_clip" && String(args["outputPath"]).includes("clip_0_")) {
          await addVideoFromPath("/match/missing.mp4");
          statusAfterFailure = useAppStore.getState().status;
        }
      },
      others: { ffmpeg_probe: () => Promise.reject("视频文件不存在: /match/missing.mp4") },
    });
    await startClippingIn(useAppStore);
    expect(statusAfterFailure).toBe("processing");
    expect(useAppStore.getState()).toMatchObject({
      status: "completed",
      clipCount: 2,
      error: { code: "VIDEO_LOAD_FAILED", message: "视频加载失败: 视频文件不存在: /match/missing.mp4" },
    });
  });
});
