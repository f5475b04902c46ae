import { localTimestampTag } from "./timeFormats";
import { stripExtension } from "./paths";

/**
 * Keeps ASCII letters and digits and the CJK block U+4E00–U+9FFF; every other UTF-16 code unit
 * becomes "_" (so a character outside the BMP becomes two).
 */
export function sanitizeName(text: string): string {
  return text.replace(/[^A-Za-z0-9\u4E00-\u9FFF]/g, "_");
}

/** Reads the clock when called, so every clip of a run gets its own time. */
export function clipFileName(index: number, action: string): string {
  return `clip_${index}_${Date.now()}_${sanitizeName(action)}.mp4`;
}

export function mergedFileName(): string {
  return `highlight_merged_${Date.now()}.mp4`;
}

export function multiAngleDefaultFileName(fileName: string): string {
  return `${stripExtension(fileName)}_multiangle_${localTimestampTag()}.mp4`;
}
