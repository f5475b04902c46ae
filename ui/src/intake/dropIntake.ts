// What the page does with each drag-and-drop event: the panels' highlight and the intake of
// dropped files.
import { importMarkerFile } from "./markerIntake";
import { selectRunning, useAppStore } from "../store";
import type { DragEventName, DragListener } from "./dragDropBridge";
import { dropKind, type DropKind } from "./extensions";
import { addVideoFromPath } from "./videoIntake";

export type DropHighlight = DropKind | "none";

/** The event's paths; anything that is not a list of texts counts as no paths. */
export function payloadPaths(payload: unknown): string[] {
  if (typeof payload !== "object" || payload === null) return [];
  const paths = (payload as { paths?: unknown }).paths;
  if (!Array.isArray(paths)) return [];
  return paths.filter((path): path is string => typeof path === "string");
}

/** The highlight an event sets, or null when it leaves the highlight as it is. */
export function highlightAfter(event: DragEventName, paths: readonly string[]): DropHighlight | null {
  switch (event) {
    case "drag-enter":
    case "drag-over": {
      const first = paths[0];
      return first === undefined ? null : (dropKind(first) ?? "none");
    }
    case "drag-drop":
    case "drag-leave":
      return "none";
  }
}

export interface DropActions {
  addVideo(path: string): Promise<void>;
  importMarker(path: string): Promise<void>;
  isRunning(): boolean;
}

const pageActions: DropActions = {
  addVideo: addVideoFromPath,
  importMarker: importMarkerFile,
  isRunning: () => selectRunning(useAppStore.getState()),
};

/** Starts the intake of every dropped file at once, unless a run is going on. */
export function takeInDrop(paths: readonly string[], actions: DropActions = pageActions): void {
  if (paths.length === 0 || actions.isRunning()) return;
  for (const path of paths) {
    const kind = dropKind(path);
    if (kind === "video") void actions.addVideo(path);
    else if (kind === "marker") void actions.importMarker(path);
  }
}

export function createDropListener(setHighlight: (highlight: DropHighlight) => void, actions: DropActions = pageActions): DragListener {
  return (event, payload) => {
    const paths = payloadPaths(payload);
    const highlight = highlightAfter(event, paths);
    if (highlight !== null) setHighlight(highlight);
    if (event === "drag-drop") takeInDrop(paths, actions);
  };
}
