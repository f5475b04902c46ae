// Keeping the plan and the output mode consistent with the videos and marks.
import { buildMultiAnglePlan, filterMarksForVideo, hasCommonMarks, planSegments } from "../planning";
import type { AppStatus, ClipSegment, MarkerData, MultiAnglePlan, OutputMode, VideoSource } from "../records";

export interface PlanInputs {
  videos: readonly VideoSource[];
  markerData: MarkerData | null;
}

export interface PlanState {
  segments: ClipSegment[];
  multiAnglePlan: MultiAnglePlan | null;
  status: AppStatus;
}

const NO_PLAN: PlanState = { segments: [], multiAnglePlan: null, status: "idle" };

/** The plan for the current videos and marks; it sets the status whatever it was. */
export function recomputePlan({ videos, markerData }: PlanInputs): PlanState {
  const marks = markerData?.dotRecords ?? [];
  const first = videos[0];
  if (first === undefined || marks.length === 0) return { ...NO_PLAN };
  if (videos.length === 1) {
    const kept = filterMarksForVideo(marks, first);
    if (kept.length === 0) return { ...NO_PLAN };
    return {
      segments: planSegments(kept, first.durationMs, first.preSeconds, first.postSeconds, first.id),
      multiAnglePlan: null,
      // Ready even when a video without length gives no segment.
      status: "ready",
    };
  }
  const plan = buildMultiAnglePlan(videos, marks);
  const segments = [...plan.segmentsByVideo.values()].flat();
  return { segments, multiAnglePlan: plan, status: segments.length > 0 ? "ready" : "idle" };
}

/** The interleaved compilation needs two videos that share at least one selected mark. */
export function allowedOutputMode(mode: OutputMode, { videos, markerData }: PlanInputs): OutputMode {
  if (mode !== "multi_angle_merged") return mode;
  if (videos.length < 2) return "merged";
  if (markerData !== null && !hasCommonMarks(videos, markerData.dotRecords)) return "merged";
  return mode;
}

/** The stored mode checked against the current videos, then the plan recomputed. */
export function revalidateOutputMode(state: PlanInputs & { outputMode: OutputMode }): PlanState & { outputMode: OutputMode } {
  return { outputMode: allowedOutputMode(state.outputMode, state), ...recomputePlan(state) };
}
