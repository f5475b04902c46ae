// Deciding whether a run may start, and which one; the run's end goes to the store as a
// completion or an error banner. Plain functions over a store, so they run without a page.
import type { StoreApi } from "zustand";
import { createStore } from "zustand/vanilla";
import { failureText } from "../failureText";
import type { AppStateFields, AppStore } from "../store";
import { localTimestampTag, multiAngleDefaultFileName, parentDirectoryOrEmpty, stripExtension } from "../text";
import { sourcePathsOf, speedsOf } from "./angleRunParts";
import { runMultiAngleInterleavedPipeline } from "./interleavedRun";
import { runMultiAnglePerAnglePipeline } from "./perAngleRun";
import { pickSavePath } from "../host";
import { INTERLEAVED_RUN_FAILED, NO_MULTI_ANGLE_PLAN, PER_ANGLE_RUN_FAILED, SAVE_DIALOG_FAILED, SINGLE_RUN_FAILED } from "./runTexts";
import { runSingleVideoPipeline } from "./singleVideoRun";

type StartFields = Pick<AppStateFields, "status" | "ffmpegReady" | "videos" | "segments">;

/** The page's own rule for the start button, before the pending-start guard. */
export function canStartWith(state: StartFields): boolean {
  return state.status === "ready" && state.ffmpegReady && state.videos.length > 0 && state.segments.length > 0;
}

interface StartGuard {
  /** True from a press until its run, or its save dialog, has ended. */
  pending: boolean;
}

const guards = new WeakMap<StoreApi<AppStore>, StoreApi<StartGuard>>();

/** The guard of one app store; the page's hook subscribes to it to disable the button. */
export function startGuardOf(store: StoreApi<AppStore>): StoreApi<StartGuard> {
  let guard = guards.get(store);
  if (guard === undefined) {
    guard = createStore<StartGuard>()(() => ({ pending: false }));
    guards.set(store, guard);
  }
  return guard;
}

/**
 * Runs what the start button asks for, on the state as it stood at the press. Never fails:
 * every failure ends in `setError`. A press while an earlier one is still pending does nothing.
 */
export async function startClippingIn(store: StoreApi<AppStore>): Promise<void> {
  const guard = startGuardOf(store);
  if (guard.getState().pending) return;
  const pressed = store.getState();
  if (!canStartWith(pressed) || pressed.videos[0] === undefined) return;
  guard.setState({ pending: true });
  try {
    await runFor(pressed);
  } finally {
    guard.setState({ pending: false });
  }
}

async function runFor(pressed: AppStore): Promise<void> {
  const { videos, segments, multiAnglePlan: plan, outputMode } = pressed;
  const [first] = videos;
  if (first === undefined) return;

  if (videos.length === 1) {
    pressed.startProcessing();
    try {
      const result = await runSingleVideoPipeline(first.path, segments, outputMode, pressed.setProgress, first.playbackSpeed);
      const failedCount = segments.length - result.clipPaths.length;
      pressed.setCompleted(result.outputDir, result.clipPaths.length, failedCount, result.mergedPath, result.problems);
    } catch (failure) {
      pressed.setError({ code: "CLIP_FAILED", message: SINGLE_RUN_FAILED + failureText(failure) });
    }
    return;
  }

  if (plan === null) {
    pressed.setError({ code: "CLIP_FAILED", message: NO_MULTI_ANGLE_PLAN });
    return;
  }
  const folder = parentDirectoryOrEmpty(first.path);
  const base = stripExtension(first.fileName);
  const tag = localTimestampTag();
  const speeds = speedsOf(videos);

  if (outputMode === "multi_angle_merged") {
    let savePath: string | null;
    try {
      // The program refuses a chosen source video, before anything is made.
      savePath = await pickSavePath(folder, multiAngleDefaultFileName(first.fileName), sourcePathsOf(plan));
    } catch (failure) {
      pressed.setError({ code: "CLIP_FAILED", message: SAVE_DIALOG_FAILED + failureText(failure) });
      return;
    }
    if (typeof savePath !== "string" || savePath === "") return;
    pressed.startProcessing();
    try {
      const result = await runMultiAngleInterleavedPipeline(plan, savePath, pressed.setProgress, speeds);
      pressed.setCompleted(result.outputDir, result.clipPaths.length, 0, result.collectionPath);
    } catch (failure) {
      pressed.setError({ code: "CLIP_FAILED", message: INTERLEAVED_RUN_FAILED + failureText(failure) });
    }
    return;
  }

  const outputRoot = `${folder}/${base}_perangle_${tag}`;
  pressed.startProcessing();
  try {
    const result = await runMultiAnglePerAnglePipeline(plan, outputMode, outputRoot, pressed.setProgress, speeds);
    pressed.setCompleted(result.outputDir, result.clipPaths.length, result.failedCount, null, result.problems);
  } catch (failure) {
    pressed.setError({ code: "CLIP_FAILED", message: PER_ANGLE_RUN_FAILED + failureText(failure) });
  }
}
