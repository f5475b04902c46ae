// Reading the seconds typed into a card's before/after inputs.
import { isDecimalNumber } from "../../markers/timeToken";

export const MAX_SECONDS = 60;

/** The typed text as a number, or null when it is not a plain decimal number. */
export function readDecimal(text: string): number | null {
  const trimmed = text.trim();
  if (!isDecimalNumber(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

/** The value to store for a typed text: a number from 0 to 60, else nothing. */
export function storableSeconds(text: string): number | null {
  const value = readDecimal(text);
  return value !== null && value >= 0 && value <= MAX_SECONDS ? value : null;
}

/**
 * Why the field is marked: its text is not a value the plan can take, so the plan goes on with
 * the stored one. Null while the text is what the plan uses.
 */
export function secondsFieldProblem(text: string, stored: number): string | null {
  if (storableSeconds(text) !== null) return null;
  return `请输入 0 到 ${MAX_SECONDS} 之间的秒数；计划仍按 ${stored} 秒剪辑`;
}
