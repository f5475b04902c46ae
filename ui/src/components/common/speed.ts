/** A playback speed in its shortest decimal form: 0.25, 0.5, 1, 2, 4. */
export function speedText(speed: number): string {
  return String(speed);
}

export function isNormalSpeed(speed: number): boolean {
  return speed === 1;
}

/** The length a clip will have after the speed change, in seconds with one decimal: "5.0s". */
export function spedUpSeconds(lengthMs: number, speed: number): string {
  return `${(lengthMs / 1000 / speed).toFixed(1)}s`;
}
