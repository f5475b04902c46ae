// Which dropped files the page takes in, by extension. Paths picked in a dialog are taken
// whatever their extension; these tables decide for drops only.
import { fileExtension } from "../text";

export const VIDEO_EXTENSIONS: readonly string[] = ["mp4", "mov", "avi", "mkv", "wmv", "flv", "webm"];
export const MARKER_EXTENSIONS: readonly string[] = ["tessa", "json", "txt", "csv"];

export type DropKind = "video" | "marker";

/** The kind of a dropped path, or null for a file the page ignores. */
export function dropKind(path: string): DropKind | null {
  const extension = fileExtension(path);
  if (VIDEO_EXTENSIONS.includes(extension)) return "video";
  if (MARKER_EXTENSIONS.includes(extension)) return "marker";
  return null;
}
