// Probing a video and adding it to the list.
import pLimit from "p-limit";
import { failureText } from "../failureText";
import { probeVideo } from "../host";
import type { ProbeResult, VideoSource } from "../records";
import { useAppStore } from "../store";
import { newVideoId, pathBaseName } from "../text";

export const VIDEO_FAILURE_PREFIX = "视频加载失败: ";

/**
 * How many probes run at once. Each one holds its pipes to ffprobe while it runs: a drop of
 * hundreds of videos started at once would run the program out of open files, and every probe
 * past the limit would fail for that reason instead of its own.
 */
export const PROBES_AT_ONCE = 8;
const probeTurn = pLimit(PROBES_AT_ONCE);

export interface ClipDefaults {
  defaultPreSeconds: number;
  defaultPostSeconds: number;
}

/** A new list entry for the probed file: everything selected, normal speed. */
export function videoFromProbe(path: string, probe: ProbeResult, defaults: ClipDefaults): VideoSource {
  return {
    id: newVideoId(),
    path,
    fileName: pathBaseName(path),
    durationMs: probe.durationMs,
    preSeconds: defaults.defaultPreSeconds,
    postSeconds: defaults.defaultPostSeconds,
    playbackSpeed: 1,
    width: probe.width,
    height: probe.height,
    rFpsNum: probe.rFpsNum,
    rFpsDen: probe.rFpsDen,
    avgFpsNum: probe.avgFpsNum,
    avgFpsDen: probe.avgFpsDen,
    vCodec: probe.vCodec,
    vProfile: probe.vProfile,
    pixFmt: probe.pixFmt,
    sar: probe.sar,
    rotation: probe.rotation,
    hasAudio: probe.hasAudio,
    aCodec: probe.aCodec,
    aSampleRate: probe.aSampleRate,
    aChannels: probe.aChannels,
    aChannelLayout: probe.aChannelLayout,
    selectedActions: null,
    selectedEndpoints: null,
  };
}

export function reportVideoFailure(failure: unknown): void {
  useAppStore.getState().setError({ code: "VIDEO_LOAD_FAILED", message: VIDEO_FAILURE_PREFIX + failureText(failure) });
}

/** Probes one video and appends it; never fails to its caller (a failure goes to the banner). */
export async function addVideoFromPath(path: string): Promise<void> {
  try {
    const probe = await probeTurn(() => probeVideo(path));
    const store = useAppStore.getState();
    store.addVideo(videoFromProbe(path, probe, store));
  } catch (failure) {
    reportVideoFailure(failure);
  }
}
