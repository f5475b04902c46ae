export { VIDEO_EXTENSIONS, MARKER_EXTENSIONS, dropKind, type DropKind } from "./extensions";
export { addVideoFromPath, videoFromProbe, VIDEO_FAILURE_PREFIX } from "./videoIntake";
export { importMarkerFile, loadMarkerText, EMPTY_FILE, MARKER_FAILURE_PREFIX } from "./markerIntake";
export { pickAndAddVideo, pickAndImportMarker } from "./pickers";
export {
  createDragDropBridge,
  dragDropBridge,
  installDragDropBridge,
  DRAG_EVENTS,
  type DragEventName,
  type DragListener,
} from "./dragDropBridge";
export { createDropListener, highlightAfter, payloadPaths, takeInDrop, type DropHighlight } from "./dropIntake";
export { useDropIntake } from "./useDropIntake";
export { installPageDropGuard } from "./pageDropGuard";
