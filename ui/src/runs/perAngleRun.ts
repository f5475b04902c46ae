// Several angles, each into a folder of its own under one output root: its clips, its
// compilation, or both.
import type { ClipSegment, MultiAnglePlan, OutputMode, RunProblems } from "../records";
import { angleLetterMap, sanitizeName, stripExtension } from "../text";
import { cutToTarget, sourcePathsOf, speedFor, speedsOf, type SpeedById } from "./angleRunParts";
import type { MultiAngleResult } from "./interleavedRun";
import { createDir, deleteFile, merge } from "../host";
import { problemLog } from "./runProblems";
import { WRONG_PIPELINE, angleClip, angleClipStep, angleCompilation, angleMergeStep, clipNumber, hasLength } from "./runTexts";
import type { ProgressListener } from "./singleVideoRun";

export interface PerAngleResult extends MultiAngleResult {
  /** Clips that were cut and failed (skipped zero-length segments are not among them). */
  failedCount: number;
  problems: RunProblems;
}

interface PlacedSegment {
  /** Position in the video's own list, which names the clip (kept when others are skipped). */
  position: number;
  segment: ClipSegment;
}

/**
 * The segments an angle cuts. A zero-length one would come out as a header-only file that
 * passes the output check, so it is skipped and takes no step (the warnings list it).
 */
function cuttableSegments(plan: MultiAnglePlan, videoId: string): PlacedSegment[] {
  const placed: PlacedSegment[] = [];
  let position = 0;
  for (const segment of plan.segmentsByVideo.get(videoId) ?? []) {
    if (hasLength(segment)) placed.push({ position, segment });
    position++;
  }
  return placed;
}

export async function runMultiAnglePerAnglePipeline(
  plan: MultiAnglePlan,
  outputMode: OutputMode,
  outputRoot: string,
  onProgress: ProgressListener,
  speeds: SpeedById = speedsOf([...plan.sourceById.values()]),
): Promise<PerAngleResult> {
  if (outputMode === "multi_angle_merged") throw new Error(WRONG_PIPELINE);
  await createDir(outputRoot);

  const merges = outputMode !== "clips";
  const letters = angleLetterMap(plan);
  const angles = [...plan.sourceById.values()].map((video) => ({ video, segments: cuttableSegments(plan, video.id) }));
  const total = angles.reduce((steps, { segments }) => steps + segments.length + (merges && segments.length >= 2 ? 1 : 0), 0);

  let step = 0;
  const reported: string[] = [];
  const log = problemLog();
  for (const { video, segments } of angles) {
    if (segments.length === 0) continue;
    const letter = letters.get(video.id) ?? "";
    const angleDir = `${outputRoot}/${letter}_${stripExtension(video.fileName)}`;
    await createDir(angleDir);

    const speed = speedFor(video, speeds);
    const clips: string[] = [];
    for (const { position, segment } of segments) {
      onProgress({ current: ++step, total, action: angleClipStep(segment.actionType, video.fileName, speed) });
      const name = `${clipNumber(position)}_${sanitizeName(segment.actionType)}.mp4`;
      try {
        clips.push(await cutToTarget(plan, video, segment, `${angleDir}/${name}`, speed));
      } catch (failure) {
        console.error(`[${letter}] 片段 ${position + 1} 剪辑失败:`, failure);
        log.clipFailed(angleClip(letter, position), failure);
      }
    }

    if (!merges || clips.length < 2) {
      reported.push(...clips);
      continue;
    }
    onProgress({ current: ++step, total, action: angleMergeStep(letter, video.fileName) });
    const compilation = `${angleDir}/${letter}_合集.mp4`;
    try {
      await merge(clips, compilation, sourcePathsOf(plan));
    } catch (failure) {
      console.error(`[${letter}] 合并失败，保留独立片段:`, failure);
      log.mergeFailed(angleCompilation(letter), failure);
      reported.push(...clips);
      continue;
    }
    if (outputMode === "merged") {
      for (const clip of clips) await deleteFile(clip).catch(() => undefined);
      reported.push(compilation);
    } else {
      reported.push(...clips, compilation);
    }
  }
  return { outputDir: outputRoot, clipPaths: reported, collectionPath: null, failedCount: log.failedCount, problems: log.problems() };
}
