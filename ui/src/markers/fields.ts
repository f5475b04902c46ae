// Reading the fields of one mark from untrusted JSON. Only what the page can show safely
// becomes text: a finite number or a boolean is written out, anything else counts as missing.
import type { DotRecord } from "../records";

export type JsonObject = Record<string, unknown>;

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function finiteNumber(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/** The value as text, or null when it cannot be shown as text. */
export function textOf(value: unknown): string | null {
  if (typeof value === "string") return value;
  if (typeof value === "boolean") return String(value);
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

/** The values a marker file uses to say "none": null, false, 0 and the empty text. */
function isNoneValue(value: unknown): boolean {
  return value === undefined || value === null || value === false || value === 0 || value === "";
}

/** Text of a field where the "none" values fall back (action, sport type). */
export function textOrFallback(value: unknown, fallback: string): string {
  if (isNoneValue(value)) return fallback;
  return textOf(value) ?? fallback;
}

export function markAction(object: JsonObject): string {
  return textOrFallback(object["action"], "default");
}

/** Device fields are kept as given, the empty text included; absent when not showable. */
export function withDeviceFields(mark: DotRecord, object: JsonObject): DotRecord {
  const result: DotRecord = { ...mark };
  const deviceType = textOf(object["device_type"]);
  const endpointId = textOf(object["endpoint_id"]);
  const deviceName = textOf(object["device_name"]);
  if (deviceType !== null) result.deviceType = deviceType;
  if (endpointId !== null) result.endpointId = endpointId;
  if (deviceName !== null) result.deviceName = deviceName;
  return result;
}

/** Ascending by time; Array.prototype.sort is stable, so equal times keep file order. */
export function sortByTime(marks: DotRecord[]): DotRecord[] {
  return marks.sort((a, b) => a.recordingTimeMs - b.recordingTimeMs);
}
