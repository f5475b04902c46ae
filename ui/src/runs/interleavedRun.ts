// The multi-angle compilation A1 B1 A2 B2 …: clips in a temporary folder beside the chosen
// file, joined into it; the temporary folder is removed before the run reports anything, or by
// the program when it ends during the run.
import type { MultiAnglePlan } from "../records";
import { angleLetterMap, parentDirectory, sanitizeName, shortRunId } from "../text";
import { cutToTarget, sourcePathsOf, speedFor, speedsOf, type SpeedById } from "./angleRunParts";
import { createTemporaryDir, deletePath, merge } from "../host";
import { EMPTY_INTERLEAVE, INTERLEAVE_STEP, MISSING_VIDEO, angleClipStep, clipNumber } from "./runTexts";
import type { ProgressListener } from "./singleVideoRun";

export interface MultiAngleResult {
  /** Written with "/" separators. */
  outputDir: string;
  clipPaths: string[];
  /** The interleaved compilation; null in the per-angle run. */
  collectionPath: string | null;
}

export async function runMultiAngleInterleavedPipeline(
  plan: MultiAnglePlan,
  savePath: string,
  onProgress: ProgressListener,
  speeds: SpeedById = speedsOf([...plan.sourceById.values()]),
): Promise<MultiAngleResult> {
  if (plan.segments.length === 0) throw new Error(EMPTY_INTERLEAVE);
  const outputDir = parentDirectory(savePath);
  const tempDir = `${outputDir}/.tmp_clips_${shortRunId()}`;
  // The program removes it if it ends first: this `finally` then never runs.
  await createTemporaryDir(tempDir);
  try {
    const letters = angleLetterMap(plan);
    const total = plan.segments.length + 1;
    const clipPaths: string[] = [];
    for (let position = 0; position < plan.segments.length; position++) {
      const segment = plan.segments.at(position)!;
      const video = plan.sourceById.get(segment.sourceVideoId);
      if (video === undefined) throw new Error(MISSING_VIDEO + segment.sourceVideoId);
      const speed = speedFor(video, speeds);
      onProgress({ current: position + 1, total, action: angleClipStep(segment.actionType, video.fileName, speed) });
      const letter = letters.get(video.id) ?? "";
      const name = `${clipNumber(position)}_${letter}_${sanitizeName(segment.actionType)}.mp4`;
      clipPaths.push(await cutToTarget(plan, video, segment, `${tempDir}/${name}`, speed));
    }
    onProgress({ current: total, total, action: INTERLEAVE_STEP });
    // Also a single clip goes through the merge, so the file always comes out at the chosen path.
    const collectionPath = await merge(clipPaths, savePath, sourcePathsOf(plan));
    return { outputDir, clipPaths, collectionPath };
  } finally {
    await deletePath(tempDir, true).catch(() => undefined);
  }
}
