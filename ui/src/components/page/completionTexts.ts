// The lines a completion adds for what the run could not make.
import type { RunProblem } from "../../records";

/** The text on one line: its lines joined by a blank (the whole text is shown on demand). */
export function oneLine(text: string): string {
  return text
    .trim()
    .split(/\s*[\r\n]+\s*/)
    .filter((line) => line !== "")
    .join(" ");
}

/** A compilation that was not made: which one, and that its clips are still there. */
export function mergeFailureLabel(problem: RunProblem): string {
  return `${problem.what}未生成，已保留独立片段: `;
}

/** The first clip that was not made. */
export function clipFailureLabel(problem: RunProblem): string {
  return `${problem.what} 剪辑失败: `;
}
