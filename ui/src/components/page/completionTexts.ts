// The lines a completion adds for what the run could not make.
import type { RunProblem } from "../../records";

// A failure's text can be FFmpeg's whole log; the line shows its cause, the rest is on demand.
const ONE_LINE_LIMIT = 500;
// How much of the text's first line leads the line when the whole does not fit: the step that
// failed ("FFmpeg 剪辑失败: …"), or a note of ours such as the signal that ended FFmpeg.
const LEAD_LIMIT = 80;

// Lines of FFmpeg's log that never say why it failed: its banner (version, build, configuration,
// library versions) and its progress lines.
const NOISE = [
  /^ffmpeg version /,
  /^built with /,
  /^configuration: /,
  /^lib(?:av|sw|post)[a-z]* +\d/,
  /^(?:frame|size)=/,
  /^Press \[q\] to stop/,
];
const isNoise = (line: string) => NOISE.some((pattern) => pattern.test(line));

/** A line as it counts: trimmed, or null when blank or FFmpeg's noise. */
function meaningful(part: string): string | null {
  const trimmed = part.trim();
  return trimmed === "" || isNoise(trimmed) ? null : trimmed;
}

/**
 * The text on one line: its lines trimmed and joined by a blank, without blank lines and FFmpeg's
 * banner and progress. When that is longer than ONE_LINE_LIMIT characters: the start of the first
 * line (the step that failed), then the last lines that fit, where FFmpeg writes why it failed.
 */
export function oneLine(text: string): string {
  // Split at line breaks alone: a pattern that also takes the blanks around them would go back
  // over every long run of blanks.
  const parts = text.split(/[\r\n]+/);
  let lead: string | null = null; // the first line, or the step of a first line "step: banner"
  let leadAt = parts.length;
  const head: string[] = [];
  let length = -1;
  for (let i = 0; i < parts.length && length <= ONE_LINE_LIMIT; i++) {
    const part = parts[i] ?? "";
    let line = meaningful(part);
    if (lead === null) {
      const trimmed = part.trim();
      const colon = trimmed.indexOf(": ");
      if (colon > 0 && colon < LEAD_LIMIT && isNoise(trimmed.slice(colon + 2))) line = trimmed.slice(0, colon + 1);
      if (line === null) continue;
      lead = line;
      leadAt = i;
    } else if (line === null) {
      continue;
    }
    head.push(line);
    length += line.length + 1;
  }
  if (length <= ONE_LINE_LIMIT) return head.join(" ");

  // Too long: the lead, then lines from the end as long as they fit.
  const first = lead ?? "";
  const colon = first.indexOf(": ");
  const shown = first.length <= LEAD_LIMIT ? first : colon > 0 && colon < LEAD_LIMIT ? first.slice(0, colon + 1) : "";
  const stop = shown === first ? leadAt + 1 : leadAt;
  let budget = ONE_LINE_LIMIT - shown.length - 2;
  const tail: string[] = [];
  for (let i = parts.length - 1; i >= stop && budget > 0; i--) {
    const line = i === leadAt ? first : meaningful(parts[i] ?? "");
    if (line === null) continue;
    if (line.length + 1 > budget) {
      // The end of a line holds its cause ("…: No space left on device").
      if (tail.length === 0) tail.push(line.slice(line.length - budget + 1));
      break;
    }
    tail.unshift(line);
    budget -= line.length + 1;
  }
  return `${shown === "" ? "" : `${shown} `}… ${tail.join(" ")}`;
}

/** A compilation that was not made: which one, and that its clips are still there. */
export function mergeFailureLabel(problem: RunProblem): string {
  return `${problem.what}未生成，已保留独立片段: `;
}

/** The first clip that was not made. */
export function clipFailureLabel(problem: RunProblem): string {
  return `${problem.what} 剪辑失败: `;
}
