import type { OutputMode } from "../../records";

export interface OutputModeOption {
  value: OutputMode;
  label: string;
  description: string;
}

export const OUTPUT_MODES: readonly OutputModeOption[] = [
  { value: "clips", label: "仅片段", description: "输出独立剪辑片段" },
  { value: "merged", label: "仅合集", description: "合并为一个视频" },
  { value: "both", label: "片段+合集", description: "两者都输出" },
  { value: "multi_angle_merged", label: "多视角合集", description: "按打点 A1B1A2B2 交错合并；仅采用各机位共有的动作" },
];

/** The modes the selector offers: a single segment cannot be merged; interleaving needs shared marks. */
export function offeredModes(segmentCount: number, videoCount: number, sharesMarks: boolean): OutputModeOption[] {
  return OUTPUT_MODES.filter((mode) => {
    if (mode.value === "clips") return true;
    if (mode.value === "multi_angle_merged") return videoCount >= 2 && sharesMarks;
    return segmentCount > 1;
  });
}
