// Keeping the plan and the output mode consistent with the videos and marks.
import { hasCommonMarks, keptMarks, planAngles, planSegments } from "../planning";
import { emptyList, joinedList } from "../readOnlyList";
import type { AppStatus, MarkerData, MultiAnglePlan, OutputMode, SegmentList, VideoSource } from "../records";

export interface PlanInputs {
  videos: readonly VideoSource[];
  markerData: MarkerData | null;
}

export interface PlanState {
  segments: SegmentList;
  multiAnglePlan: MultiAnglePlan | null;
  status: AppStatus;
}

const NO_PLAN: PlanState = { segments: emptyList, multiAnglePlan: null, status: "idle" };

/** The plan, and whether two or more videos share a mark; each video is planned once. */
function planWithSharing({ videos, markerData }: PlanInputs): PlanState & { sharesMarks: boolean } {
  const marks = markerData?.dotRecords ?? [];
  const first = videos[0];
  if (first === undefined || marks.length === 0) return { ...NO_PLAN, sharesMarks: false };
  if (videos.length === 1) {
    const kept = keptMarks(marks, first).marks;
    if (kept.length === 0) return { ...NO_PLAN, sharesMarks: false };
    return {
      segments: planSegments(kept, first.durationMs, first.preSeconds, first.postSeconds, first.id),
      multiAnglePlan: null,
      // Ready even when a video without length gives no segment.
      status: "ready",
      sharesMarks: false,
    };
  }
  const { plan, sharesMarks } = planAngles(videos, marks);
  const segments = joinedList([...plan.segmentsByVideo.values()]);
  return { segments, multiAnglePlan: plan, status: segments.length > 0 ? "ready" : "idle", sharesMarks };
}

/** The plan for the current videos and marks; it sets the status whatever it was. */
export function recomputePlan(inputs: PlanInputs): PlanState {
  const { sharesMarks: _unused, ...plan } = planWithSharing(inputs);
  return plan;
}

function modeFor(mode: OutputMode, videoCount: number, markerLoaded: boolean, sharesMarks: () => boolean): OutputMode {
  if (mode !== "multi_angle_merged") return mode;
  if (videoCount < 2) return "merged";
  if (markerLoaded && !sharesMarks()) return "merged";
  return mode;
}

/** The interleaved compilation needs two videos that share at least one selected mark. */
export function allowedOutputMode(mode: OutputMode, { videos, markerData }: PlanInputs): OutputMode {
  return modeFor(mode, videos.length, markerData !== null, () => hasCommonMarks(videos, markerData?.dotRecords ?? []));
}

/** The stored mode checked against the current videos, then the plan recomputed. */
export function revalidateOutputMode(state: PlanInputs & { outputMode: OutputMode }): PlanState & { outputMode: OutputMode } {
  const { sharesMarks, ...plan } = planWithSharing(state);
  return { outputMode: modeFor(state.outputMode, state.videos.length, state.markerData !== null, () => sharesMarks), ...plan };
}
