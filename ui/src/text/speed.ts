// Playback speeds: when one counts as a change, and how the page writes them.

/** `ffmpeg_clip_v2` treats a speed this close to 1 as no change; everything on the page does the same. */
export function isSpeedChanged(speed: number): boolean {
  return Math.abs(speed - 1) > 0.000001;
}

/** The speed in its shortest decimal form with its sign: "0.25x", "2x". */
export function speedLabel(speed: number): string {
  return `${speed}x`;
}

/** The length a clip will have after the speed change, in seconds with one decimal: "5.0s". */
export function spedUpSeconds(lengthMs: number, speed: number): string {
  return `${(lengthMs / 1000 / speed).toFixed(1)}s`;
}
