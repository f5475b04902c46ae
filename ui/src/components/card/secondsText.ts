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
 * What the input shows once it loses the focus: a text that says the stored value shows it in
 * its shortest form ("07" → "7", "2." → "2"), an unreadable one falls back to it, and a number
 * that was not stored (out of range) stays as typed.
 */
export function textAfterBlur(text: string, stored: number): string {
  const typed = readDecimal(text);
  return typed === null || typed === stored ? String(stored) : text;
}
