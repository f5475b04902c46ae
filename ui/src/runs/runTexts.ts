// Texts that the runs show or raise, and the progress lines they build.
import { isSpeedChanged, speedLabel } from "../text";

export const NO_SEGMENTS = "没有可剪辑的片段";
export const ALL_CLIPS_FAILED = "所有片段剪辑均失败，请检查视频文件和 FFmpeg 安装";
export const MERGE_STEP = "合并高光合集";
export const EMPTY_INTERLEAVE = "交错合集没有可剪辑的片段（filter 后 dot 交集为空）";
export const INTERLEAVE_STEP = "合并交错合集";
export const MISSING_VIDEO = "segment 引用的视频已不存在: ";
export const WRONG_PIPELINE = "multi_angle_merged 应走 runMultiAngleInterleavedPipeline";
export const ZERO_LENGTH_SKIPPED = "零长度片段，未剪辑";
/** The single-video run's compilation, as the completion names it when it was not made. */
export const COMPILATION = "高光合集";

export const SINGLE_RUN_FAILED = "剪辑失败: ";
export const NO_MULTI_ANGLE_PLAN = "多视角计划未生成，请检查打点与视频是否匹配";
export const SAVE_DIALOG_FAILED = "选择输出路径失败: ";
export const INTERLEAVED_RUN_FAILED = "多视角合集失败: ";
export const PER_ANGLE_RUN_FAILED = "多视角各机位剪辑失败: ";

/** Single-video step: the action, and the speed when the clip is re-encoded for it. */
export function singleClipStep(actionType: string, speed: number): string {
  return isSpeedChanged(speed) ? `${actionType} · ${speedLabel(speed)}（重编码）` : actionType;
}

/** Multi-angle step: every clip is re-encoded; the speed is named only when it changes. */
export function angleClipStep(actionType: string, fileName: string, speed: number): string {
  const note = isSpeedChanged(speed) ? ` · ${speedLabel(speed)}` : "";
  return `${actionType} · ${fileName}（重编码）${note}`;
}

/** An angle's clip or compilation, as the completion names it when it was not made. */
export function angleClip(letter: string, position: number): string {
  return `${letter} 机位片段 ${position + 1}`;
}

export function angleCompilation(letter: string): string {
  return `${letter} 机位合集`;
}

export function angleMergeStep(letter: string, fileName: string): string {
  return `合并 ${letter} 机位合集 · ${fileName}`;
}

/** Four digits at least, the way the multi-angle clips are numbered. */
export function clipNumber(position: number): string {
  return String(position).padStart(4, "0");
}

export function hasLength(segment: { startMs: number; endMs: number }): boolean {
  return segment.endMs - segment.startMs > 0;
}
