// Stores made ready for a run, and the progress they show while it goes on.
import type { StoreApi } from "zustand";
import type { DotRecord, OutputMode, ProgressInfo, VideoSource } from "../../records";
import { createAppStore, type AppStore } from "../../store";

/** FFmpeg found, a marker file of `marks` loaded, the videos added in order, the mode chosen. */
export function loadRun(
  marks: readonly DotRecord[],
  videos: readonly VideoSource[],
  mode: OutputMode,
  store: StoreApi<AppStore> = createAppStore(),
): StoreApi<AppStore> {
  const s = store.getState();
  s.setFfmpegVersion("ffmpeg version 5.1");
  s.setMarker("/m/marks.csv", "marks.csv", { sportType: "足球", dotRecords: [...marks], totalDots: marks.length });
  for (const video of videos) s.addVideo(video);
  s.setOutputMode(mode);
  return store;
}

/** Every progress the store shows from now on, in order. */
export function recordProgress(store: StoreApi<AppStore>): ProgressInfo[] {
  const seen: ProgressInfo[] = [];
  store.subscribe((now, before) => {
    if (now.progress !== null && now.progress !== before.progress) seen.push(now.progress);
  });
  return seen;
}
