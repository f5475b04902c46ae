import type { MultiAnglePlan } from "../records";

const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

/**
 * Letters of the angle at a list position, like spreadsheet columns:
 * A…Z, AA…ZZ, then AAA, AAB… with no upper limit.
 */
export function angleLetter(position: number): string {
  let n = Math.floor(position) + 1;
  let letters = "";
  while (n > 0) {
    const rest = (n - 1) % 26;
    letters = LETTERS[rest] + letters;
    n = Math.floor((n - 1) / 26);
  }
  return letters;
}

export function angleLetterMap(plan: Pick<MultiAnglePlan, "sourceById">): Map<string, string> {
  const letters = new Map<string, string>();
  let position = 0;
  for (const id of plan.sourceById.keys()) letters.set(id, angleLetter(position++));
  return letters;
}
