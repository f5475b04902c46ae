import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setHost } from "../host";
import { initialAppState, useAppStore } from "../store";
import { installFakeHost } from "../testing/fakeHost";
import { makeVideo } from "../testing/fixtures";
import { createDragDropBridge, type DragEventName } from "./dragDropBridge";
import { createDropListener, highlightAfter, payloadPaths, takeInDrop, type DropActions } from "./dropIntake";
import { dropKind } from "./extensions";
import { pickAndAddVideo, pickAndImportMarker } from "./pickers";
import { addVideoFromPath, PROBES_AT_ONCE } from "./videoIntake";

const PROBE = {
  durationMs: 12_345.5,
  width: 1280,
  height: 720,
  rFpsNum: 25,
  rFpsDen: 1,
  avgFpsNum: 0,
  avgFpsDen: 0,
  vCodec: "hevc",
  vProfile: "Main",
  pixFmt: "yuv420p10le",
  sar: "4:3",
  rotation: -90,
  hasAudio: false,
  aCodec: null,
  aSampleRate: null,
  aChannels: null,
  aChannelLayout: null,
};

const state = () => useAppStore.getState();

beforeEach(() => useAppStore.setState(initialAppState()));
afterEach(() => {
  setHost(null);
  vi.restoreAllMocks();
});

describe("which dropped files are taken in", () => {
  it.each([
    ["/v/a.mp4", "video"],
    ["C:\\v\\B.MOV", "video"],
    ["/v/c.webm", "video"],
    ["/m/markers.TESSA", "marker"],
    ["/m/list.csv", "marker"],
    ["/d/notes.pdf", null],
    ["/d/no-extension", null],
    // The extension is taken from the whole path, not the file name alone.
    ["/d/clips.mp4/readme", null],
  ])("%s → %s", (path, kind) => {
    expect(dropKind(path)).toBe(kind);
  });

  it.each<[DragEventName, string[], string | null]>([
    ["drag-enter", ["/a.mp4", "/m.json"], "video"],
    ["drag-enter", ["/m.json", "/a.mp4"], "marker"],
    ["drag-enter", ["/notes.pdf", "/a.mp4"], "none"],
    ["drag-enter", [], null],
    ["drag-over", [], null],
    ["drag-over", ["/m.txt"], "marker"],
    ["drag-drop", ["/a.mp4"], "none"],
    ["drag-leave", [], "none"],
  ])("%s with %j sets the highlight %s", (event, paths, highlight) => {
    expect(highlightAfter(event, paths)).toBe(highlight);
  });

  it.each([
    [null, []],
    ["text", []],
    [{ position: { x: 1, y: 2 } }, []],
    [{ paths: "/a.mp4" }, []],
    [{ paths: ["/a.mp4", 7, null, "/b.mkv"] }, ["/a.mp4", "/b.mkv"]],
  ])("payload %j has the paths %j", (payload, paths) => {
    expect(payloadPaths(payload)).toEqual(paths);
  });
});

describe("a drop", () => {
  function recordingActions(running = false) {
    const started: string[] = [];
    const actions: DropActions = {
      addVideo: async (path) => void started.push(`video ${path}`),
      importMarker: async (path) => void started.push(`marker ${path}`),
      isRunning: () => running,
    };
    return { started, actions };
  }

  it("starts every video and marker file in order and skips the rest", () => {
    const { started, actions } = recordingActions();
    takeInDrop(["/a.mp4", "/notes.pdf", "/m.json", "/b.MOV", "/a.mp4"], actions);
    expect(started).toEqual(["video /a.mp4", "marker /m.json", "video /b.MOV", "video /a.mp4"]);
  });

  it("is ignored whole during a run, but still clears the highlight", () => {
    const { started, actions } = recordingActions(true);
    const highlights: string[] = [];
    const listener = createDropListener((h) => highlights.push(h), actions);
    listener("drag-enter", { paths: ["/m.json"], position: { x: 0, y: 0 } });
    listener("drag-drop", { paths: ["/m.json", "/a.mp4"], position: { x: 0, y: 0 } });
    expect(highlights).toEqual(["marker", "none"]);
    expect(started).toEqual([]);
  });
});

describe("the drag-and-drop bridge", () => {
  it("subscribes once to the four events and hands each to the listeners registered at that moment", async () => {
    const handlers = new Map<string, (payload: unknown) => void>();
    const listen = vi.fn(async (event: string, handler: (payload: unknown) => void) => {
      handlers.set(event, handler);
      return handlers.size;
    });
    const bridge = createDragDropBridge(listen);
    await Promise.all([bridge.install(), bridge.install()]);
    expect(listen.mock.calls.map(([event]) => event)).toEqual(["drag-enter", "drag-over", "drag-drop", "drag-leave"]);

    const seen: string[] = [];
    const remove = bridge.addListener((event, payload) => seen.push(`${event} ${JSON.stringify(payload)}`));
    handlers.get("drag-leave")!(null);
    remove();
    handlers.get("drag-drop")!({ paths: ["/a.mp4"] });
    expect(seen).toEqual(["drag-leave null"]);
  });

  it("notes a failed subscription without failing", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = createDragDropBridge(async () => Promise.reject("Command plugin:event|listen not allowed by ACL"));
    await expect(bridge.install()).resolves.toBeUndefined();
    expect(logged).toHaveBeenCalledWith("拖放事件订阅失败:", "Command plugin:event|listen not allowed by ACL");
  });
});

describe("addVideoFromPath", () => {
  it("adds a probed video with the store's defaults, all selected, at normal speed", async () => {
    installFakeHost({ ffmpeg_probe: () => PROBE });
    useAppStore.setState({ defaultPreSeconds: 4, defaultPostSeconds: 1.5 });
    // A "\\" in a Linux folder name is part of the name, not a separator.
    await addVideoFromPath("/home/u/match\\2024/side.mkv");
    await addVideoFromPath("/home/u/match\\2024/side.mkv");
    const [video, again] = state().videos;
    expect(video).toEqual({
      id: expect.any(String),
      path: "/home/u/match\\2024/side.mkv",
      fileName: "side.mkv",
      preSeconds: 4,
      postSeconds: 1.5,
      playbackSpeed: 1,
      ...PROBE,
      selectedActions: null,
      selectedEndpoints: null,
    });
    expect(again!.id).not.toBe(video!.id);
  });

  it("shows a failed probe behind its prefix and keeps the list", async () => {
    installFakeHost({
      ffmpeg_probe: ({ videoPath }) => {
        throw `视频文件不存在: ${String(videoPath)}`;
      },
    });
    useAppStore.setState({ videos: [makeVideo()] });
    await expect(addVideoFromPath("/gone.mp4")).resolves.toBeUndefined();
    expect(state().videos).toHaveLength(1);
    expect(state()).toMatchObject({
      status: "error",
      error: { code: "VIDEO_LOAD_FAILED", message: "视频加载失败: 视频文件不存在: /gone.mp4" },
    });
  });
});

describe("a drop of many videos", () => {
  it("probes a few at a time, in drop order, and each file ends in a card or its own error", async () => {
    let running = 0;
    let most = 0;
    const held: (() => void)[] = [];
    installFakeHost({
      ffmpeg_probe: async ({ videoPath }) => {
        running += 1;
        most = Math.max(most, running);
        await new Promise<void>((release) => held.push(release));
        running -= 1;
        if (String(videoPath).includes("bad")) throw `ffprobe 无法读取: ${String(videoPath)}`;
        return PROBE;
      },
    });
    const errors: string[] = [];
    const unsubscribe = useAppStore.subscribe((now, before) => {
      if (now.error !== before.error && now.error !== null) errors.push(now.error.message);
    });
    const paths = Array.from({ length: 50 }, (_, i) => `/drop/${i % 10 === 3 ? "bad" : "good"}-${i}.mp4`);
    takeInDrop(paths);
    // Release the probes one by one; each release lets the next waiting one start.
    for (let released = 0; released < paths.length; released += 1) {
      await vi.waitFor(() => expect(held.length).toBeGreaterThan(0));
      expect(running).toBeLessThanOrEqual(PROBES_AT_ONCE);
      held.shift()!();
    }
    await vi.waitFor(() => expect(state().videos.length + errors.length).toBe(paths.length));
    unsubscribe();
    expect(most).toBe(PROBES_AT_ONCE);
    expect(state().videos.map((video) => video.path)).toEqual(paths.filter((path) => path.includes("good")));
    expect(errors).toEqual(paths.filter((path) => path.includes("bad")).map((path) => `视频加载失败: ffprobe 无法读取: ${path}`));
  });
});

describe("the panels' dialogs", () => {
  it("open nothing during a run", async () => {
    const host = installFakeHost({ pick_video_file: () => "/a.mp4", pick_marker_file: () => "/m.json" });
    useAppStore.setState({ status: "processing" });
    await pickAndAddVideo();
    await pickAndImportMarker();
    expect(host.calls).toEqual([]);
  });

  it.each([null, ""])("change nothing when the dialog answers %j", async (answer) => {
    const host = installFakeHost({ pick_video_file: () => answer, pick_marker_file: () => answer });
    useAppStore.setState({ status: "ready" });
    await pickAndAddVideo();
    await pickAndImportMarker();
    expect(host.calls.map((call) => call.cmd)).toEqual(["pick_video_file", "pick_marker_file"]);
    expect(state()).toMatchObject({ status: "ready", error: null, videos: [] });
  });

  it("take in the picked file whatever its extension", async () => {
    const host = installFakeHost({
      pick_video_file: () => "/v/recording.bin",
      ffmpeg_probe: () => PROBE,
      pick_marker_file: () => "/m/marks.log",
      read_file_text: () => "5 射门",
    });
    await pickAndAddVideo();
    await pickAndImportMarker();
    expect(host.calls.map((call) => call.cmd)).toEqual(["pick_video_file", "ffmpeg_probe", "pick_marker_file", "read_file_text"]);
    expect(state().videos[0]?.fileName).toBe("recording.bin");
    expect(state().markerFileName).toBe("marks.log");
  });

  it.each([
    ["video", pickAndAddVideo, "pick_video_file", "VIDEO_LOAD_FAILED", "视频加载失败: "],
    ["marker", pickAndImportMarker, "pick_marker_file", "MARKER_PARSE_FAILED", "打点文件解析失败: "],
  ] as const)("report a failed %s dialog behind its prefix", async (_kind, pick, cmd, code, prefix) => {
    installFakeHost({
      [cmd]: () => {
        throw "对话框失败: no display";
      },
    });
    await pick();
    expect(state().error).toEqual({ code, message: `${prefix}对话框失败: no display` });
  });
});
