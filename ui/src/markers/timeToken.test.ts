import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { isDecimalNumber, parseHms, parseTimeToken } from "./timeToken";

describe("parseTimeToken", () => {
  it.each([
    // Clock times; MM and SS are not limited to 59, the fraction is padded on the right.
    ["1:02:03.5", 3_723_500],
    ["1:02:03.05", 3_723_050],
    ["0:99:99", 6_039_000],
    ["  0:00:10  ", 10_000],
    // Numbers: seconds below 1e12, milliseconds from it on, rounded half upward.
    ["12.3456", 12_346],
    ["10", 10_000],
    ["-2.5", -2_500],
    ["+.5", 500],
    ["5.", 5_000],
    ["1e1", 10_000],
    ["0x10", 16_000],
    ["0O17", 15_000],
    ["0b11", 3_000],
    ["1700000000000", 1_700_000_000_000],
    ["1700000000000.5", 1_700_000_000_001],
    ["999999999999", 999_999_999_999_000],
    ["-0", 0],
    // ISO 8601 dates: a date alone is UTC.
    ["2024-01-05", Date.UTC(2024, 0, 5)],
    ["2024-01", Date.UTC(2024, 0, 1)],
    ["2024-02-29", Date.UTC(2024, 1, 29)],
    ["2024-01-05T12:00:00Z", Date.UTC(2024, 0, 5, 12)],
    ["2024-01-05T12:00:00.250+08:00", Date.UTC(2024, 0, 5, 4, 0, 0, 250)],
    ["+002024-01-05", Date.UTC(2024, 0, 5)],
  ])("%j → %d ms", (token, ms) => {
    expect(parseTimeToken(token)).toBe(ms);
  });

  it("reads a date and time without offset as local time", () => {
    expect(parseTimeToken("2024-01-05T12:30")).toBe(new Date(2024, 0, 5, 12, 30).getTime());
  });

  it.each([
    "1:2:03",
    "12:00",
    "1:02:03.1234",
    "１:02:03",
    "",
    "   ",
    "abc",
    "1,5",
    "0x",
    "-0x10",
    "0x1.8",
    "1e",
    ".",
    "Infinity",
    "-Infinity",
    "NaN",
    "1e400",
    "9".repeat(400) + ":00:00",
    // Dates must be ISO 8601 and name a real calendar day.
    "射门,12",
    "Jan 5",
    "5 Jan 2024",
    "2024/01/05",
    "2024-1-5",
    "2023-02-29",
    "2024-02-30",
    "2024-13-01",
    "2024-01-05T24:00:01",
    "2024-01-05 12:00",
    "-000000-01-01",
  ])("%j is no time token", (token) => {
    expect(parseTimeToken(token)).toBeNull();
  });
});

describe("parseHms", () => {
  it("reads the clock form alone", () => {
    expect(parseHms("10:00:00")).toBe(36_000_000);
    expect(parseHms("10")).toBeNull();
    expect(parseHms("2024-01-05")).toBeNull();
  });
});

describe("decimal numbers", () => {
  // The earlier pattern, exact but slow on long runs of digits: the reference for short tokens.
  const REFERENCE = /^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$/;
  const numberishToken = fc.string({ unit: fc.constantFrom(..."0123456789.eE+-x "), maxLength: 12 });

  it("accepts exactly the tokens the reference pattern accepts", () => {
    fc.assert(
      fc.property(numberishToken, (token) => {
        expect(isDecimalNumber(token)).toBe(REFERENCE.test(token));
      }),
      { numRuns: 20_000 },
    );
  });

  it.each([
    ["digits then a letter", "1".repeat(1 << 20) + "a"],
    ["digits, a point, digits then a letter", "1".repeat(1 << 19) + "." + "2".repeat(1 << 19) + "a"],
    ["digits, an exponent, digits then a letter", "1".repeat(1 << 19) + "e" + "2".repeat(1 << 19) + "a"],
  ])("refuses a megabyte of %s in one pass", (_name, token) => {
    const started = performance.now();
    expect(parseTimeToken(token)).toBeNull();
    expect(performance.now() - started).toBeLessThan(1000);
  });
});
