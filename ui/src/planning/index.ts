export {
  clampValue,
  cloneSegment,
  filterMarksForVideo,
  keptMarks,
  mergeOverlappingSegments,
  passesSelections,
  planSegments,
} from "./segments";
export { deriveTarget, specMismatchReasons, commonMarkIds, hasCommonMarks, buildMultiAnglePlan, planAngles } from "./multiAngle";
export { firstMarksOfIds, segmentHolders } from "./segmentHolders";
