export {
  clampValue,
  cloneSegment,
  filterMarksForVideo,
  marksKeptBy,
  mergeOverlappingSegments,
  passesSelections,
  planSegments,
} from "./segments";
export { deriveTarget, specMismatchReasons, commonMarkIds, hasCommonMarks, buildMultiAnglePlan, planAngles } from "./multiAngle";
