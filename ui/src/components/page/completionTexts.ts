// The lines a completion adds for what the run could not make.
import type { RunProblem } from "../../records";

// A failure's text can be FFmpeg's whole log; the line shows its start, the rest is on demand.
const ONE_LINE_LIMIT = 500;

/** The text on one line: its lines trimmed and joined by a blank, cut after ONE_LINE_LIMIT characters. */
export function oneLine(text: string): string {
  let line = "";
  // Split at line breaks alone: a pattern that also takes the blanks around them would go back
  // over every long run of blanks.
  for (const part of text.split(/[\r\n]+/)) {
    const trimmed = part.trim();
    if (trimmed === "") continue;
    line = line === "" ? trimmed : `${line} ${trimmed}`;
    if (line.length > ONE_LINE_LIMIT) return `${line.slice(0, ONE_LINE_LIMIT)}…`;
  }
  return line;
}

/** A compilation that was not made: which one, and that its clips are still there. */
export function mergeFailureLabel(problem: RunProblem): string {
  return `${problem.what}未生成，已保留独立片段: `;
}

/** The first clip that was not made. */
export function clipFailureLabel(problem: RunProblem): string {
  return `${problem.what} 剪辑失败: `;
}
