export { clampValue, cloneSegment, filterMarksForVideo, mergeOverlappingSegments, planSegments } from "./segments";
export {
  deriveTarget,
  specMismatchReasons,
  commonMarkIds,
  hasCommonMarks,
  buildMultiAnglePlan,
} from "./multiAngle";
