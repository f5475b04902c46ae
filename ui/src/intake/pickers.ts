// The two panels' clicks: a native dialog, then the same intake as a drop.
import { failureText } from "../failureText";
import { pickMarkerFile, pickVideoFile } from "../host";
import { importMarkerFile, MARKER_FAILURE_PREFIX } from "./markerIntake";
import { selectRunning, useAppStore } from "../store";
import { addVideoFromPath, reportVideoFailure } from "./videoIntake";

const isRunning = () => selectRunning(useAppStore.getState());

/** A chosen path, or null when the dialog was cancelled. */
function chosenPath(answer: unknown): string | null {
  return typeof answer === "string" && answer !== "" ? answer : null;
}

export async function pickAndAddVideo(): Promise<void> {
  if (isRunning()) return;
  let path: string | null;
  try {
    path = chosenPath(await pickVideoFile());
  } catch (failure) {
    reportVideoFailure(failure);
    return;
  }
  if (path !== null) await addVideoFromPath(path);
}

export async function pickAndImportMarker(): Promise<void> {
  if (isRunning()) return;
  let path: string | null;
  try {
    path = chosenPath(await pickMarkerFile());
  } catch (failure) {
    useAppStore.getState().setError({ code: "MARKER_PARSE_FAILED", message: MARKER_FAILURE_PREFIX + failureText(failure) });
    return;
  }
  if (path !== null) await importMarkerFile(path);
}
