// The commands the runs call, with their JSON argument names in one place.
import { invoke } from "../host";
import type { NormalizeTarget } from "../records";
import type { ClipTime } from "../text";

export interface ClipRequest {
  videoPath: string;
  outputPath: string;
  startTime: ClipTime;
  duration: ClipTime;
}

export function createOutputDir(videoPath: string): Promise<string> {
  return invoke<string>("create_output_dir", { videoPath });
}

export function createDir(dirPath: string): Promise<string> {
  return invoke<string>("create_dir", { dirPath });
}

/** Stream copy. */
export function clipCopy(request: ClipRequest): Promise<string> {
  return invoke<string>("ffmpeg_clip", { ...request });
}

/** Re-encode to an optional target and at a playback speed. */
export function clipReencode(request: ClipRequest, target: NormalizeTarget | null, playbackSpeed: number): Promise<string> {
  return invoke<string>("ffmpeg_clip_v2", { ...request, target, playbackSpeed });
}

export function merge(clipPaths: readonly string[], outputPath: string): Promise<string> {
  return invoke<string>("ffmpeg_merge", { clipPaths: [...clipPaths], outputPath });
}

export function deleteFile(filePath: string): Promise<unknown> {
  return invoke("delete_file", { filePath });
}

export function deletePath(path: string, recursive: boolean): Promise<unknown> {
  return invoke("delete_path", { path, recursive });
}

/** The chosen path, or null/"" when the user cancelled. */
export function pickSavePath(defaultDir: string, defaultFileName: string): Promise<string | null> {
  return invoke<string | null>("pick_save_path", { defaultDir, defaultFileName });
}
