export {
  clampValue,
  cloneSegment,
  filterMarksForVideo,
  marksKeptBy,
  mergeOverlappingSegments,
  passesSelections,
  planRuns,
  planSegments,
  segmentsOf,
} from "./segments";
export { joinedList, lazyList } from "./lazyList";
export { deriveTarget, specMismatchReasons, commonMarkIds, hasCommonMarks, buildMultiAnglePlan, planAngles } from "./multiAngle";
