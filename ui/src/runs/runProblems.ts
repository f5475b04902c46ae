// What a run that goes on past a failure keeps of it for the completion: how many clips failed,
// why the first one did, and each compilation that was not made.
import { failureText } from "../failureText";
import type { RunProblem, RunProblems } from "../records";

export interface ProblemLog {
  clipFailed(what: string, failure: unknown): void;
  mergeFailed(what: string, failure: unknown): void;
  readonly failedCount: number;
  problems(): RunProblems;
}

export function problemLog(): ProblemLog {
  let failedCount = 0;
  let firstClipFailure: RunProblem | null = null;
  const mergeFailures: RunProblem[] = [];
  return {
    clipFailed(what, failure) {
      failedCount++;
      firstClipFailure ??= { what, reason: failureText(failure) };
    },
    mergeFailed(what, failure) {
      mergeFailures.push({ what, reason: failureText(failure) });
    },
    get failedCount() {
      return failedCount;
    },
    problems: () => ({ firstClipFailure, mergeFailures: [...mergeFailures] }),
  };
}
