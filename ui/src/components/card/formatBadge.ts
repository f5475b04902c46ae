// The text and look of a card's format badge.
import type { VideoSource } from "../../records";

/** "25fps" for a whole rate, "29.97fps" otherwise. */
export function formatFps(num: number, den: number): string {
  if (den <= 0 || den === 1) return `${num}fps`;
  return `${(num / den).toFixed(2)}fps`;
}

/** "{width}×{height}·{fps}·{codec}", the average rate where there is one. */
export function formatSummary(video: VideoSource): string {
  const num = video.avgFpsNum !== 0 ? video.avgFpsNum : video.rFpsNum;
  const den = video.avgFpsDen !== 0 ? video.avgFpsDen : video.rFpsDen;
  return `${video.width}\u00D7${video.height}\u00B7${formatFps(num, den)}\u00B7${video.vCodec}`;
}

export interface FormatBadgeLook {
  prefix: string;
  colors: string;
  tooltip: string;
}

export function formatBadgeLook(isBaseline: boolean, mismatchReasons: readonly string[]): FormatBadgeLook {
  if (isBaseline) return { prefix: "基准 · ", colors: "bg-blue-500/15 text-blue-300", tooltip: "基准规格（合集统一目标）" };
  if (mismatchReasons.length > 0) {
    return { prefix: "⚠ ", colors: "bg-amber-500/15 text-amber-300", tooltip: `规格不一致：${mismatchReasons.join("; ")}` };
  }
  return { prefix: "", colors: "bg-gray-800 text-gray-400", tooltip: "与基准一致" };
}
