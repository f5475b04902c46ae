// Reading one time token of a marker file into milliseconds. Only finite times count.

const HMS = /^([0-9]+):([0-9]{2}):([0-9]{2})(?:\.([0-9]{1,3}))?$/;
// Digits before the point are one run, the fraction an optional group of its own: a long run of
// digits that fails at its end is then refused in one pass instead of being tried in every split.
const DECIMAL = /^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$/;
const PREFIXED_INTEGER = /^0(?:[xX][0-9a-fA-F]+|[oO][0-7]+|[bB][01]+)$/;
// ISO 8601 extended forms as the web view's date parser defines them: a date (year, year-month
// or year-month-day, the year optionally six digits with a sign) with an optional "T" time and
// an optional "Z" or ±HH:mm offset.
const ISO_DATE =
  /^([+-][0-9]{6}|[0-9]{4})(?:-([0-9]{2})(?:-([0-9]{2}))?)?(?:T([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\.([0-9]+))?)?(Z|[+-][0-9]{2}:[0-9]{2})?)?$/;

/** Values from this on are already milliseconds; below it they are seconds. */
const MILLISECOND_THRESHOLD = 1e12;

function finiteOrNull(ms: number): number | null {
  // Normalise -0 so that a time of "-0" behaves like 0 everywhere.
  return Number.isFinite(ms) ? ms + 0 : null;
}

/** H:MM:SS with an optional fraction of one to three digits; MM and SS may exceed 59. */
export function parseHms(text: string): number | null {
  const match = HMS.exec(text);
  if (match === null) return null;
  const [, h, mm, ss, fraction] = match;
  const millis = Number((fraction ?? "").padEnd(3, "0"));
  return finiteOrNull((Number(h) * 3600 + Number(mm) * 60 + Number(ss)) * 1000 + millis);
}

/** A decimal number: optional sign, digits on at least one side of an optional point, optional exponent. */
export function isDecimalNumber(token: string): boolean {
  return DECIMAL.test(token);
}

function parseNumberToken(token: string): number | null {
  if (!isDecimalNumber(token) && !PREFIXED_INTEGER.test(token)) return null;
  const value = Number(token);
  if (!Number.isFinite(value)) return null;
  return finiteOrNull(value >= MILLISECOND_THRESHOLD ? Math.round(value) : Math.round(value * 1000));
}

const DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function daysInMonth(year: number, month: number): number {
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return month === 2 && leap ? 29 : DAYS_IN_MONTH[month - 1]!;
}

function parseIsoDate(token: string): number | null {
  const match = ISO_DATE.exec(token);
  if (match === null) return null;
  const [, yearText, monthText, dayText, hourText, minuteText, secondText, fraction] = match;
  if (yearText === "-000000") return null;
  const year = Number(yearText);
  const month = monthText === undefined ? 1 : Number(monthText);
  const day = dayText === undefined ? 1 : Number(dayText);
  const hour = hourText === undefined ? 0 : Number(hourText);
  const minute = minuteText === undefined ? 0 : Number(minuteText);
  const second = secondText === undefined ? 0 : Number(secondText);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (minute > 59 || second > 59 || hour > 24) return null;
  if (hour === 24 && (minute !== 0 || second !== 0 || /[1-9]/.test(fraction ?? ""))) return null;
  // The fields name a real calendar instant; the platform's parser applies the time zone rules
  // (a date alone is UTC, a date and time without offset is local time).
  const instant = Date.parse(token);
  return Number.isNaN(instant) ? null : finiteOrNull(instant);
}

/** Clock time, then number, then ISO 8601 date; null when the token is none of them. */
export function parseTimeToken(token: string): number | null {
  const text = token.trim();
  if (text === "") return null;
  return parseHms(text) ?? parseNumberToken(text) ?? parseIsoDate(text);
}
