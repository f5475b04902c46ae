import type { OutputMode } from "../../records";

/** The start button's text once FFmpeg is ready and the plan has segments. */
export function startButtonLabel(mode: OutputMode, videoCount: number, segmentCount: number): string {
  if (videoCount >= 2) {
    switch (mode) {
      case "multi_angle_merged":
        return `生成多视角合集（${segmentCount} 个片段）`;
      case "clips":
        return "生成各机位片段";
      case "merged":
        return "生成各机位合集";
      case "both":
        return "生成各机位片段+合集";
    }
  }
  if (mode === "clips") return `生成 ${segmentCount} 个片段`;
  if (mode === "merged") return `生成合集（${segmentCount} 个片段）`;
  return `生成片段+合集（${segmentCount} 个片段）`;
}
