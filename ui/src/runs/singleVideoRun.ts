// One video: cut every planned segment, join them when the mode asks for a compilation, and
// drop the separate clips when only the compilation is wanted.
import type { OutputMode, ProgressInfo, RunProblems, SegmentList } from "../records";
import { clipFileName, formatFfmpegTime, isSpeedChanged, mergedFileName } from "../text";
import { clipCopy, clipReencode, createOutputDir, deleteFile, merge, type ClipRequest } from "../host";
import { problemLog } from "./runProblems";
import { ALL_CLIPS_FAILED, COMPILATION, MERGE_STEP, NO_SEGMENTS, ZERO_LENGTH_SKIPPED, hasLength, singleClipStep } from "./runTexts";

export interface SingleVideoResult {
  /** As `create_output_dir` returned it (platform separators). */
  outputDir: string;
  /** Clips that were made, in segment order; in the mode "merged" they are deleted after the merge. */
  clipPaths: string[];
  mergedPath: string | null;
  /** Why clips or the compilation were not made. */
  problems: RunProblems;
}

export type ProgressListener = (progress: ProgressInfo) => void;

export async function runSingleVideoPipeline(
  videoPath: string,
  segments: SegmentList,
  outputMode: OutputMode,
  onProgress: ProgressListener,
  playbackSpeed = 1,
): Promise<SingleVideoResult> {
  const speedChanged = isSpeedChanged(playbackSpeed);
  if (segments.length === 0) throw new Error(NO_SEGMENTS);

  const outputDir = await createOutputDir(videoPath);
  const count = segments.length;
  const merges = outputMode !== "clips" && count >= 2;
  const total = merges ? count + 1 : count;

  const sources = [videoPath];
  const log = problemLog();
  const clipPaths: string[] = [];
  for (let index = 0; index < count; index++) {
    const segment = segments.at(index)!;
    onProgress({ current: index + 1, total, action: singleClipStep(segment.actionType, playbackSpeed) });
    // FFmpeg turns a zero length into a header-only file that passes the output check;
    // such a segment is never cut and counts among the failed clips.
    if (!hasLength(segment)) {
      console.error(`片段 ${index + 1} 剪辑失败:`, ZERO_LENGTH_SKIPPED);
      log.clipFailed(`片段 ${index + 1}`, ZERO_LENGTH_SKIPPED);
      continue;
    }
    const request: ClipRequest = {
      videoPath,
      outputPath: `${outputDir}/${clipFileName(index, segment.actionType)}`,
      startTime: formatFfmpegTime(segment.startMs),
      duration: formatFfmpegTime(segment.endMs - segment.startMs),
    };
    try {
      clipPaths.push(speedChanged ? await clipReencode(request, null, playbackSpeed, sources) : await clipCopy(request, sources));
    } catch (failure) {
      console.error(`片段 ${index + 1} 剪辑失败:`, failure);
      log.clipFailed(`片段 ${index + 1}`, failure);
    }
  }
  if (clipPaths.length === 0) throw new Error(ALL_CLIPS_FAILED);

  let mergedPath: string | null = null;
  if (outputMode !== "clips" && clipPaths.length >= 2) {
    onProgress({ current: count + 1, total: count + 1, action: MERGE_STEP });
    try {
      mergedPath = await merge(clipPaths, `${outputDir}/${mergedFileName()}`, sources);
    } catch (failure) {
      console.error("合并失败:", failure);
      log.mergeFailed(COMPILATION, failure);
    }
  }

  if (outputMode === "merged" && mergedPath !== null) {
    for (const clipPath of clipPaths) {
      await deleteFile(clipPath).catch(() => undefined);
    }
  }
  return { outputDir, clipPaths, mergedPath, problems: log.problems() };
}
