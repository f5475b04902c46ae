import type { AppStatus } from "../records";

/** A run is going on: the inputs are locked and late results wait for its end. */
export function selectRunning(state: { status: AppStatus }): boolean {
  return state.status === "processing";
}
