/** HH:MM:SS.mmm, the form the clip commands hand to FFmpeg unchanged. */
export type ClipTime = string;

const HOUR_MS = 3_600_000;
const MINUTE_MS = 60_000;

function twoDigits(n: number): string {
  return String(n).padStart(2, "0");
}

export function formatFfmpegTime(ms: number): ClipTime {
  const t = Math.max(0, Math.round(ms));
  const hours = Math.floor(t / HOUR_MS);
  const minutes = Math.floor((t % HOUR_MS) / MINUTE_MS);
  const seconds = Math.floor((t % MINUTE_MS) / 1000);
  const millis = t % 1000;
  return `${twoDigits(hours)}:${twoDigits(minutes)}:${twoDigits(seconds)}.${String(millis).padStart(3, "0")}`;
}
