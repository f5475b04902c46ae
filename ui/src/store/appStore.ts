// The page's one store: videos, marks, selections, the plan, the run state and the shown error.
// Every action that changes videos, cut settings, marks or selections recomputes the plan
// before it returns.
import { create, type StateCreator } from "zustand";
import { createStore } from "zustand/vanilla";
import { emptyList } from "../readOnlyList";
import type {
  AppError,
  AppStatus,
  EndpointOption,
  MarkerData,
  MultiAnglePlan,
  OutputMode,
  ProgressInfo,
  RunProblem,
  RunProblems,
  SegmentList,
  VideoSource,
} from "../records";
import { NO_RUN_PROBLEMS } from "../records";
import { buildAvailableActions, buildAvailableEndpoints } from "./markerLists";
import { allowedOutputMode, recomputePlan, revalidateOutputMode } from "./plan";
import { selectRunning } from "./selectors";
import { toggleSelection } from "./selection";

export interface AppStateFields {
  videos: VideoSource[];
  defaultPreSeconds: number;
  defaultPostSeconds: number;
  markerPath: string | null;
  markerFileName: string | null;
  markerData: MarkerData | null;
  availableActions: string[];
  availableEndpoints: EndpointOption[];
  outputMode: OutputMode;
  segments: SegmentList;
  multiAnglePlan: MultiAnglePlan | null;
  status: AppStatus;
  progress: ProgressInfo | null;
  outputDir: string | null;
  clipCount: number;
  mergedPath: string | null;
  failedCount: number;
  firstClipFailure: RunProblem | null;
  mergeFailures: readonly RunProblem[];
  error: AppError | null;
  ffmpegVersion: string | null;
  ffmpegReady: boolean;
}

export interface ClipSettingsChange {
  preSeconds?: number;
  postSeconds?: number;
}

export interface AppActions {
  addVideo(video: VideoSource): void;
  removeVideo(videoId: string): void;
  moveVideoUp(videoId: string): void;
  moveVideoDown(videoId: string): void;
  updateVideoClipSettings(videoId: string, change: ClipSettingsChange): void;
  setVideoPlaybackSpeed(videoId: string, speed: number): void;
  toggleVideoAction(videoId: string, action: string): void;
  selectAllVideoActions(videoId: string): void;
  toggleVideoEndpoint(videoId: string, endpointKey: string): void;
  selectAllVideoEndpoints(videoId: string): void;
  setMarker(path: string, fileName: string, data: MarkerData): void;
  setOutputMode(mode: OutputMode): void;
  setFfmpegVersion(version: string): void;
  startProcessing(): void;
  setProgress(progress: ProgressInfo): void;
  /** `problems`: why clips or compilations of the run were not made (shown with the completion). */
  setCompleted(outputDir: string, clipCount: number, failedCount: number, mergedPath: string | null, problems?: RunProblems): void;
  setError(error: AppError): void;
  clearError(): void;
  reset(): void;
}

export type AppStore = AppStateFields & AppActions;

export function initialAppState(): AppStateFields {
  return {
    videos: [],
    defaultPreSeconds: 10,
    defaultPostSeconds: 2,
    markerPath: null,
    markerFileName: null,
    markerData: null,
    availableActions: [],
    availableEndpoints: [],
    outputMode: "both",
    segments: emptyList,
    multiAnglePlan: null,
    status: "idle",
    progress: null,
    outputDir: null,
    clipCount: 0,
    mergedPath: null,
    failedCount: 0,
    ...NO_RUN_PROBLEMS,
    error: null,
    ffmpegVersion: null,
    ffmpegReady: false,
  };
}

function mapVideo(videos: readonly VideoSource[], videoId: string, change: (video: VideoSource) => VideoSource): VideoSource[] {
  return videos.map((video) => (video.id === videoId ? change(video) : video));
}

function swapped(videos: readonly VideoSource[], index: number, other: number): VideoSource[] {
  const copy = [...videos];
  if (index < 0 || other < 0 || other >= copy.length) return copy;
  [copy[index], copy[other]] = [copy[other]!, copy[index]!];
  return copy;
}

// Only a run reports this code, so an error with it while "processing" is the run's own end.
const RUN_FAILURE = "CLIP_FAILED";

const appStoreCreator: StateCreator<AppStore> = (set, get) => {
  // Results of probes and imports that complete during a run. They would replace the status
  // "processing" and bring the start button back while the run goes on, so they wait for the
  // run's end and are then applied in the order in which they arrived, before the run's own
  // outcome: the completion report or the run's error is what the user sees last.
  let heldUntilRunEnds: Array<() => void> = [];

  const applyOrHold = (apply: () => void): void => {
    if (selectRunning(get())) heldUntilRunEnds.push(apply);
    else apply();
  };

  const applyHeld = (): void => {
    const held = heldUntilRunEnds;
    heldUntilRunEnds = [];
    for (const apply of held) apply();
  };

  const endRun = (outcome: Partial<AppStateFields>): void => {
    applyHeld();
    set(outcome);
  };

  /** Changes the videos or marks, then revalidates the mode and recomputes the plan. */
  const changeAndRevalidate = (change: (state: AppStore) => Partial<AppStateFields>): void =>
    applyOrHold(() =>
      set((state) => {
        const changed = change(state);
        return { ...changed, ...revalidateOutputMode({ ...state, ...changed }) };
      }),
    );

  const changeAndRecompute = (change: (state: AppStore) => Partial<AppStateFields>): void =>
    applyOrHold(() =>
      set((state) => {
        const changed = change(state);
        return { ...changed, ...recomputePlan({ ...state, ...changed }) };
      }),
    );

  return {
    ...initialAppState(),

    addVideo: (video) => changeAndRevalidate((s) => ({ videos: [...s.videos, video] })),
    removeVideo: (videoId) => changeAndRevalidate((s) => ({ videos: s.videos.filter((v) => v.id !== videoId) })),
    moveVideoUp: (videoId) =>
      changeAndRevalidate((s) => {
        const index = s.videos.findIndex((v) => v.id === videoId);
        return { videos: swapped(s.videos, index, index - 1) };
      }),
    moveVideoDown: (videoId) =>
      changeAndRevalidate((s) => {
        const index = s.videos.findIndex((v) => v.id === videoId);
        return { videos: swapped(s.videos, index, index + 1) };
      }),
    updateVideoClipSettings: (videoId, change) =>
      changeAndRecompute((s) => ({
        videos: mapVideo(s.videos, videoId, (v) => ({
          ...v,
          preSeconds: change.preSeconds ?? v.preSeconds,
          postSeconds: change.postSeconds ?? v.postSeconds,
        })),
      })),
    // The plan does not depend on the speed; the next run reads it.
    setVideoPlaybackSpeed: (videoId, speed) =>
      set((s) => ({ videos: mapVideo(s.videos, videoId, (v) => ({ ...v, playbackSpeed: speed })) })),
    toggleVideoAction: (videoId, action) =>
      changeAndRevalidate((s) => ({
        videos: mapVideo(s.videos, videoId, (v) => ({
          ...v,
          selectedActions: toggleSelection(v.selectedActions, action, s.availableActions),
        })),
      })),
    selectAllVideoActions: (videoId) =>
      changeAndRevalidate((s) => ({ videos: mapVideo(s.videos, videoId, (v) => ({ ...v, selectedActions: null })) })),
    toggleVideoEndpoint: (videoId, endpointKey) =>
      changeAndRevalidate((s) => ({
        videos: mapVideo(s.videos, videoId, (v) => ({
          ...v,
          selectedEndpoints: toggleSelection(
            v.selectedEndpoints,
            endpointKey,
            s.availableEndpoints.map((option) => option.endpointId),
          ),
        })),
      })),
    selectAllVideoEndpoints: (videoId) =>
      changeAndRevalidate((s) => ({ videos: mapVideo(s.videos, videoId, (v) => ({ ...v, selectedEndpoints: null })) })),
    setMarker: (path, fileName, data) =>
      changeAndRevalidate((s) => ({
        markerPath: path,
        markerFileName: fileName,
        markerData: data,
        availableActions: buildAvailableActions(data.dotRecords),
        availableEndpoints: buildAvailableEndpoints(data.dotRecords),
        // A new file brings new choices: every video starts again with everything selected.
        videos: s.videos.map((v) => ({ ...v, selectedActions: null, selectedEndpoints: null })),
      })),

    setOutputMode: (mode) => set((s) => ({ outputMode: allowedOutputMode(mode, s) })),
    setFfmpegVersion: (version) => set({ ffmpegVersion: version, ffmpegReady: true }),

    startProcessing: () => set({ status: "processing", progress: null, error: null }),
    setProgress: (progress) => set({ progress }),
    setCompleted: (outputDir, clipCount, failedCount, mergedPath, problems = NO_RUN_PROBLEMS) =>
      endRun({
        status: "completed",
        outputDir,
        clipCount,
        failedCount,
        mergedPath,
        firstClipFailure: problems.firstClipFailure,
        mergeFailures: problems.mergeFailures,
        progress: null,
      }),
    setError: (error) => {
      if (selectRunning(get()) && error.code !== RUN_FAILURE) {
        heldUntilRunEnds.push(() => set({ status: "error", error }));
        return;
      }
      endRun({ status: "error", error });
    },
    clearError: () =>
      set((s) => {
        if (selectRunning(s)) return { error: null };
        const loaded = s.videos.length > 0 && s.markerData !== null;
        return { error: null, status: loaded ? "ready" : "idle" };
      }),
    reset: () => {
      const { outputMode, defaultPreSeconds, defaultPostSeconds, ffmpegVersion, ffmpegReady } = get();
      set({ ...initialAppState(), outputMode, defaultPreSeconds, defaultPostSeconds, ffmpegVersion, ffmpegReady });
      applyHeld();
    },
  };
};

/** A store of its own (tests); the page uses `useAppStore`. */
export function createAppStore() {
  return createStore<AppStore>()(appStoreCreator);
}

export const useAppStore = create<AppStore>()(appStoreCreator);
