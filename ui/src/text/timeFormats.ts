function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

/** Local date and time as YYYYMMDD_HHMMSS. */
export function localTimestampTag(now: Date = new Date()): string {
  const date = `${String(now.getFullYear()).padStart(4, "0")}${pad2(now.getMonth() + 1)}${pad2(now.getDate())}`;
  return `${date}_${pad2(now.getHours())}${pad2(now.getMinutes())}${pad2(now.getSeconds())}`;
}

/** MM:SS.d; minutes are never folded into hours. A negative time keeps its sign in front. */
export function formatClock(ms: number): string {
  if (ms < 0) return `-${formatClock(-ms)}`;
  const wholeSeconds = Math.floor(ms / 1000);
  const minutes = Math.floor(wholeSeconds / 60);
  const seconds = wholeSeconds % 60;
  const tenths = Math.floor((ms % 1000) / 100);
  return `${pad2(minutes)}:${pad2(seconds)}.${tenths}`;
}

/** "{s}秒" below a minute, else "{m}分{ss}秒"; a missing length counts as 0. */
export function formatDurationLabel(ms: number | null): string {
  const s = Math.round((ms ?? 0) / 1000);
  const m = Math.floor(s / 60);
  return m === 0 ? `${s}秒` : `${m}分${pad2(s % 60)}秒`;
}
