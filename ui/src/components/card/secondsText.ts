// Reading the seconds typed into a card's before/after inputs.
export const MAX_SECONDS = 60;

const DECIMAL = /^\s*[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?\s*$/i;

/** The typed text as a number, or null when it is not a plain decimal number. */
export function readDecimal(text: string): number | null {
  if (!DECIMAL.test(text)) return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** The value to store for a typed text: a number from 0 to 60, else nothing. */
export function storableSeconds(text: string): number | null {
  const value = readDecimal(text);
  return value !== null && value >= 0 && value <= MAX_SECONDS ? value : null;
}

/** What the input shows once it loses the focus: an unreadable text falls back to the stored value. */
export function textAfterBlur(text: string, stored: number): string {
  return readDecimal(text) === null ? String(stored) : text;
}
