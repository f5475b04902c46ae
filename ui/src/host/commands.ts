// Every command the program answers: its name, its JSON arguments and its answer, in one table.
// The page calls commands only through the functions below.
import type { NormalizeTarget, ProbeResult } from "../records";
import type { ClipTime } from "../text";
import { invoke } from "./bridge";

export interface ClipRequest {
  videoPath: string;
  outputPath: string;
  startTime: ClipTime;
  duration: ClipTime;
}

/** The chosen path; null or "" when the user cancelled. */
type ChosenPath = string | null;

/**
 * The run's source videos: a command that writes a file, or the save dialog, refuses a path that
 * is one of them (the program tells the same file under any spelling, links included).
 */
interface RunSources {
  sourcePaths?: readonly string[];
}

export interface CommandTable {
  check_ffmpeg: { args: Record<string, never>; answer: string };
  ffmpeg_probe: { args: { videoPath: string }; answer: ProbeResult };
  get_video_duration: { args: { videoPath: string }; answer: number };
  ffmpeg_clip: { args: ClipRequest & RunSources; answer: string };
  ffmpeg_clip_v2: { args: ClipRequest & { target: NormalizeTarget | null; playbackSpeed: number } & RunSources; answer: string };
  ffmpeg_merge: { args: { clipPaths: string[]; outputPath: string } & RunSources; answer: string };
  create_output_dir: { args: { videoPath: string }; answer: string };
  create_dir: { args: { dirPath: string; temporary?: boolean }; answer: string };
  delete_file: { args: { filePath: string }; answer: unknown };
  delete_path: { args: { path: string; recursive: boolean }; answer: unknown };
  read_file_text: { args: { filePath: string }; answer: string };
  decrypt_tessa_file: { args: { filePath: string }; answer: string };
  open_in_file_manager: { args: { dirPath: string }; answer: unknown };
  pick_video_file: { args: Record<string, never>; answer: ChosenPath };
  pick_marker_file: { args: Record<string, never>; answer: ChosenPath };
  pick_save_path: { args: { defaultDir: string; defaultFileName: string } & RunSources; answer: ChosenPath };
}

export type CommandName = keyof CommandTable;
export type CommandArgs<K extends CommandName> = CommandTable[K]["args"];
export type CommandAnswer<K extends CommandName> = CommandTable[K]["answer"];

function call<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandAnswer<K>> {
  return invoke<CommandAnswer<K>>(cmd, { ...args });
}

/** The version line of the FFmpeg the program found; rejects with what is missing. */
export const ffmpegVersion = () => call("check_ffmpeg", {});
export const probeVideo = (videoPath: string) => call("ffmpeg_probe", { videoPath });

/** Stream copy. */
export const clipCopy = (request: ClipRequest, sourcePaths: readonly string[]) => call("ffmpeg_clip", { ...request, sourcePaths });
/** Re-encode to an optional target and at a playback speed. */
export const clipReencode = (request: ClipRequest, target: NormalizeTarget | null, playbackSpeed: number, sourcePaths: readonly string[]) =>
  call("ffmpeg_clip_v2", { ...request, target, playbackSpeed, sourcePaths });
export const merge = (clipPaths: readonly string[], outputPath: string, sourcePaths: readonly string[]) =>
  call("ffmpeg_merge", { clipPaths: [...clipPaths], outputPath, sourcePaths });

export const createOutputDir = (videoPath: string) => call("create_output_dir", { videoPath });
export const createDir = (dirPath: string) => call("create_dir", { dirPath });
/** A new folder the program removes with all in it if it ends before deletePath does. */
export const createTemporaryDir = (dirPath: string) => call("create_dir", { dirPath, temporary: true });
export const deleteFile = (filePath: string) => call("delete_file", { filePath });
export const deletePath = (path: string, recursive: boolean) => call("delete_path", { path, recursive });
export const readFileText = (filePath: string) => call("read_file_text", { filePath });
/** The plain text of an encrypted marker container. */
export const decryptMarkerFile = (filePath: string) => call("decrypt_tessa_file", { filePath });
export const openInFileManager = (dirPath: string) => call("open_in_file_manager", { dirPath });

export const pickVideoFile = () => call("pick_video_file", {});
export const pickMarkerFile = () => call("pick_marker_file", {});
/** Answers an error for a chosen path that is one of the run's `sourcePaths`. */
export const pickSavePath = (defaultDir: string, defaultFileName: string, sourcePaths: readonly string[]) =>
  call("pick_save_path", { defaultDir, defaultFileName, sourcePaths });
