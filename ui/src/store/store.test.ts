import { beforeEach, describe, expect, it } from "vitest";
import type { MarkerData } from "../records";
import { listOf } from "../readOnlyList";
import { makeVideo, mark } from "../testing/fixtures";
import { createAppStore, initialAppState } from "./appStore";
import { buildAvailableActions, buildAvailableEndpoints } from "./markerLists";
import { recomputePlan } from "./plan";
import { toggleSelection } from "./selection";

const markers = (...dots: ReturnType<typeof mark>[]): MarkerData => ({ sportType: "足球", dotRecords: dots, totalDots: dots.length });
const FOOTBALL = markers(mark(1, "射门", 5000), mark(2, "进球", 20000), mark(3, "射门", 40000));

let store: ReturnType<typeof createAppStore>;
beforeEach(() => {
  store = createAppStore();
});
const state = () => store.getState();

describe("toggleSelection", () => {
  const all = ["a", "b", "c"];
  it.each([
    ["off from everything", null, "b", ["a", "c"]],
    ["back on to everything", new Set(["a", "c"]), "b", null],
    ["off the only one", new Set(["a"]), "a", []],
    ["on to a partial set", new Set<string>(), "a", ["a"]],
    ["an unknown item from everything", null, "x", null],
  ])("%s", (_name, current, item, expected) => {
    const result = toggleSelection(current, item, all);
    expect(result === null ? null : [...result].sort()).toEqual(expected);
  });

  it("never changes the set it is given", () => {
    const current = new Set(["a"]);
    toggleSelection(current, "b", all);
    expect([...current]).toEqual(["a"]);
  });
});

describe("setMarker", () => {
  it("orders actions by UTF-16 code units, not by code point or locale", () => {
    const actions = ["b", "ｆ", "😀", "射门", "a", "B", "b"];
    expect(buildAvailableActions(actions.map((a, i) => mark(i, a, i)))).toEqual(["B", "a", "b", "射门", "😀", "ｆ"]);
  });

  it("builds one option per endpoint key from its first mark, sorted by kind, then key", () => {
    const options = buildAvailableEndpoints([
      mark(1, "x", 1, { endpointId: "b-2", deviceType: "ring", deviceName: "右手" }),
      mark(2, "x", 2, { endpointId: "B-1", deviceType: "ring" }),
      mark(3, "x", 3, { endpointId: "a-3", deviceType: "ring" }),
      mark(4, "x", 4, { endpointId: "b-2", deviceType: "band", deviceName: "later" }),
      mark(5, "x", 5, { deviceType: "band" }),
      mark(6, "x", 6),
    ]);
    expect(options).toEqual([
      { endpointId: "unknown:band", deviceType: "band" },
      { endpointId: "a-3", deviceType: "ring" },
      { endpointId: "B-1", deviceType: "ring" },
      { endpointId: "b-2", deviceType: "ring", deviceName: "右手" },
      { endpointId: "unknown:unknown", deviceType: "unknown" },
    ]);
  });

  it("loads the file, clears every video's selections and recomputes", () => {
    state().addVideo(makeVideo({ id: "A" }));
    state().setMarker("/m/1.json", "1.json", FOOTBALL);
    state().toggleVideoAction("A", "射门");
    expect(state().segments).toHaveLength(1);
    state().setMarker("/m/2.json", "2.json", FOOTBALL);
    expect(state()).toMatchObject({
      markerPath: "/m/2.json",
      markerFileName: "2.json",
      availableActions: ["射门", "进球"],
      status: "ready",
    });
    expect(state().videos[0]!.selectedActions).toBeNull();
    expect(state().segments).toHaveLength(3);
  });
});

describe("recomputePlan", () => {
  const one = [makeVideo({ id: "A" })];
  const two = [makeVideo({ id: "A" }), makeVideo({ id: "B", durationMs: 30000 })];
  it.each([
    ["no video", [], FOOTBALL, "idle", 0],
    ["no marker", one, null, "idle", 0],
    ["a marker without marks", one, markers(), "idle", 0],
    ["one video", one, FOOTBALL, "ready", 3],
    ["one video keeping no mark", [makeVideo({ selectedEndpoints: new Set() })], FOOTBALL, "idle", 0],
    ["one video without duration", [makeVideo({ durationMs: null })], FOOTBALL, "ready", 0],
    ["two videos: own segments joined, A first", two, FOOTBALL, "ready", 6],
    ["two videos without duration", [makeVideo({ durationMs: 0 }), makeVideo({ id: "B", durationMs: null })], FOOTBALL, "idle", 0],
  ])("%s → %s", (_name, videos, markerData, status, count) => {
    const plan = recomputePlan({ videos, markerData });
    expect(plan.status).toBe(status);
    expect(plan.segments).toHaveLength(count);
    expect(plan.multiAnglePlan === null).toBe(videos.length < 2);
  });

  it("joins the own lists in video order, not the interleave", () => {
    const plan = recomputePlan({ videos: two, markerData: FOOTBALL });
    expect(plan.segments.toArray().map((s) => s.sourceVideoId)).toEqual(["A", "A", "A", "B", "B", "B"]);
    expect(plan.multiAnglePlan?.segments).toHaveLength(5);
  });
});

describe("video actions", () => {
  beforeEach(() => {
    state().setMarker("/m.json", "m.json", FOOTBALL);
    state().addVideo(makeVideo({ id: "A" }));
    state().addVideo(makeVideo({ id: "B" }));
  });

  it("moves videos, ignoring the ends and unknown ids, and recomputes each time", () => {
    const order = () => state().videos.map((v) => v.id);
    state().moveVideoUp("A");
    state().moveVideoDown("B");
    state().moveVideoUp("nope");
    expect(order()).toEqual(["A", "B"]);
    state().moveVideoDown("A");
    expect(order()).toEqual(["B", "A"]);
    store.setState({ status: "completed", segments: listOf([]) });
    state().moveVideoUp("B");
    expect(order()).toEqual(["B", "A"]);
    expect(state().status).toBe("ready");
    expect(state().segments).toHaveLength(6);
  });

  it("changes one cut setting and keeps the other", () => {
    state().updateVideoClipSettings("A", { postSeconds: 5 });
    expect(state().videos[0]).toMatchObject({ preSeconds: 10, postSeconds: 5 });
    expect(state().segments.at(0)).toMatchObject({ startMs: 0, endMs: 10000 });
  });

  it("changes the speed without recomputing", () => {
    const segments = state().segments;
    store.setState({ status: "completed" });
    state().setVideoPlaybackSpeed("B", 2);
    expect(state().videos[1]!.playbackSpeed).toBe(2);
    expect(state().segments).toBe(segments);
    expect(state().status).toBe("completed");
  });

  it("toggles endpoints against every available option and selects all again", () => {
    state().toggleVideoEndpoint("A", "unknown:unknown");
    expect(state().videos[0]!.selectedEndpoints).toEqual(new Set());
    expect(
      state()
        .segments.toArray()
        .map((s) => s.sourceVideoId),
    ).toEqual(["B", "B", "B"]);
    state().selectAllVideoEndpoints("A");
    expect(state().videos[0]!.selectedEndpoints).toBeNull();
    state().toggleVideoAction("B", "进球");
    state().selectAllVideoActions("B");
    expect(state().videos[1]!.selectedActions).toBeNull();
  });

  it("removes every video with the id", () => {
    state().addVideo(makeVideo({ id: "A" }));
    state().removeVideo("A");
    expect(state().videos.map((v) => v.id)).toEqual(["B"]);
  });
});

describe("output mode", () => {
  it.each([
    ["one video", [makeVideo()], FOOTBALL, "merged"],
    ["two videos sharing marks", [makeVideo(), makeVideo({ id: "B" })], FOOTBALL, "multi_angle_merged"],
    [
      "two videos without a shared mark",
      [makeVideo({ selectedActions: new Set(["射门"]) }), makeVideo({ id: "B", selectedActions: new Set(["进球"]) })],
      FOOTBALL,
      "merged",
    ],
    ["two videos before a marker file", [makeVideo(), makeVideo({ id: "B" })], null, "multi_angle_merged"],
  ])("setOutputMode(multi_angle_merged) with %s stores %s", (_name, videos, markerData, stored) => {
    store.setState({ videos, markerData });
    state().setOutputMode("multi_angle_merged");
    expect(state().outputMode).toBe(stored);
  });

  it("falls back to merged when videos go down to one and stays there when one comes back", () => {
    state().setMarker("/m.json", "m.json", FOOTBALL);
    state().addVideo(makeVideo({ id: "A" }));
    state().addVideo(makeVideo({ id: "B" }));
    state().setOutputMode("multi_angle_merged");
    state().removeVideo("B");
    expect(state().outputMode).toBe("merged");
    state().addVideo(makeVideo({ id: "B" }));
    expect(state().outputMode).toBe("merged");
  });

  it("falls back to merged when a selection leaves no shared mark", () => {
    state().setMarker("/m.json", "m.json", FOOTBALL);
    state().addVideo(makeVideo({ id: "A" }));
    state().addVideo(makeVideo({ id: "B" }));
    state().setOutputMode("multi_angle_merged");
    state().toggleVideoEndpoint("A", "unknown:unknown");
    expect(state().outputMode).toBe("merged");
  });

  it("keeps the other modes whatever the videos", () => {
    state().setOutputMode("clips");
    state().addVideo(makeVideo());
    expect(state().outputMode).toBe("clips");
  });
});

describe("run state, errors and reset", () => {
  beforeEach(() => {
    state().setMarker("/m.json", "m.json", FOOTBALL);
    state().addVideo(makeVideo({ id: "A" }));
    state().setFfmpegVersion("ffmpeg version 5.1");
  });

  it("goes through a run: processing, progress, completed", () => {
    state().setError({ code: "VIDEO_LOAD_FAILED", message: "x" });
    state().startProcessing();
    expect(state()).toMatchObject({ status: "processing", progress: null, error: null });
    state().setProgress({ current: 1, total: 3, action: "射门" });
    state().setCompleted("/out", 2, 1, null);
    expect(state()).toMatchObject({
      status: "completed",
      outputDir: "/out",
      clipCount: 2,
      failedCount: 1,
      mergedPath: null,
      progress: null,
    });
  });

  it("shows the problems of the run that completed last, and only of that run", () => {
    const problems = {
      firstClipFailure: { what: "片段 2", reason: "视频文件不存在: /v.mp4" },
      mergeFailures: [{ what: "高光合集", reason: "合并失败: No space left on device" }],
    };
    state().startProcessing();
    state().setCompleted("/out", 1, 1, null, problems);
    expect(state()).toMatchObject({ status: "completed", ...problems });
    state().startProcessing();
    state().setCompleted("/out", 2, 0, "/out/m.mp4");
    expect(state()).toMatchObject({ status: "completed", firstClipFailure: null, mergeFailures: [] });
  });

  it("keeps the progress when an error is set", () => {
    state().startProcessing();
    state().setProgress({ current: 2, total: 3, action: "进球" });
    state().setError({ code: "CLIP_FAILED", message: "剪辑失败: x" });
    expect(state()).toMatchObject({ status: "error", progress: { current: 2 } });
  });

  it.each([
    ["with a video and a marker", true, "ready"],
    ["without a marker", false, "idle"],
  ])("clearError %s returns to %s", (_name, withMarker, status) => {
    if (!withMarker) store.setState({ markerData: null });
    state().setError({ code: "VIDEO_LOAD_FAILED", message: "视频加载失败: x" });
    state().clearError();
    expect(state()).toMatchObject({ error: null, status });
  });

  it("leaves a shown error in place when a video is added", () => {
    state().setError({ code: "VIDEO_LOAD_FAILED", message: "视频加载失败: x" });
    state().addVideo(makeVideo({ id: "B" }));
    expect(state().status).toBe("ready");
    expect(state().error?.code).toBe("VIDEO_LOAD_FAILED");
  });

  it("reset clears the work and keeps the mode and the FFmpeg state", () => {
    state().setOutputMode("clips");
    state().startProcessing();
    state().setCompleted("/out", 3, 0, "/out/m.mp4");
    state().reset();
    expect(state()).toMatchObject({
      ...initialAppState(),
      outputMode: "clips",
      ffmpegVersion: "ffmpeg version 5.1",
      ffmpegReady: true,
    });
  });
});

describe("results that arrive during a run", () => {
  beforeEach(() => {
    state().setMarker("/m.json", "m.json", FOOTBALL);
    state().addVideo(makeVideo({ id: "A" }));
    state().startProcessing();
  });

  it("wait for the run's end and are applied then, in order", () => {
    state().addVideo(makeVideo({ id: "B" }));
    state().setError({ code: "VIDEO_LOAD_FAILED", message: "视频加载失败: x" });
    state().setMarker("/n.json", "n.json", markers(mark(9, "传球", 1000)));
    expect(state()).toMatchObject({ status: "processing", error: null, markerFileName: "m.json" });
    expect(state().videos).toHaveLength(1);

    state().setCompleted("/out", 3, 0, null);
    expect(state().videos.map((v) => v.id)).toEqual(["A", "B"]);
    // The held changes come first, the run's outcome last: the report stays up.
    expect(state()).toMatchObject({ markerFileName: "n.json", status: "completed", outputDir: "/out" });
    expect(state().error?.code).toBe("VIDEO_LOAD_FAILED");
  });

  it("are applied when a run fails, whose error stays shown", () => {
    state().addVideo(makeVideo({ id: "B" }));
    state().setError({ code: "VIDEO_LOAD_FAILED", message: "视频加载失败: x" });
    state().setError({ code: "CLIP_FAILED", message: "剪辑失败: boom" });
    expect(state().videos).toHaveLength(2);
    expect(state().status).toBe("error");
    expect(state().error).toEqual({ code: "CLIP_FAILED", message: "剪辑失败: boom" });
  });

  it("cannot end the run by closing the banner", () => {
    state().clearError();
    expect(state().status).toBe("processing");
  });
});
