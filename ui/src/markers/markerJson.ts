// The JSON marker formats: a "dot_records" list (optionally under a timeline/v2.0 "legacy"
// wrapper) or one mark object.
import type { DotRecord, MarkerData } from "../records";
import { finiteNumber, isJsonObject, markAction, sortByTime, textOrFallback, withDeviceFields, type JsonObject } from "./fields";

export const UNKNOWN_SPORT = "未知";
export const UNRECOGNISED_JSON = "无法识别的 JSON 格式";

function unwrapLegacy(value: unknown): unknown {
  if (isJsonObject(value) && value["spec_version"] === "timeline/v2.0") {
    const legacy = value["legacy"];
    if (typeof legacy === "object" && legacy !== null) return legacy;
  }
  return value;
}

function listElementMark(element: unknown): DotRecord {
  if (element === null) throw new Error("dot_records 中含有 null");
  if (!isJsonObject(element)) return { id: 0, action: "default", recordingTimeMs: 0 };
  const time = finiteNumber(element["recording_time"]);
  const id = finiteNumber(element["id"]) ?? time ?? 0;
  return withDeviceFields({ id, action: markAction(element), recordingTimeMs: time ?? 0 }, element);
}

function markerData(sportType: string, marks: DotRecord[]): MarkerData {
  return { sportType, dotRecords: marks, totalDots: marks.length };
}

function fromList(document: JsonObject, list: unknown[]): MarkerData {
  const marks = sortByTime(list.map(listElementMark));
  return markerData(textOrFallback(document["sport_type"], UNKNOWN_SPORT), marks);
}

function fromSingleMark(object: JsonObject, time: number): MarkerData {
  const mark = withDeviceFields({ id: time, action: markAction(object), recordingTimeMs: time }, object);
  return markerData(UNKNOWN_SPORT, [mark]);
}

/** Throws on a syntax error or an unrecognised document; the caller then reads lines. */
export function parseMarkerJson(text: string): MarkerData {
  const value = unwrapLegacy(JSON.parse(text));
  if (isJsonObject(value)) {
    const list = value["dot_records"];
    if (Array.isArray(list)) return fromList(value, list);
    const time = finiteNumber(value["recording_time"]);
    if (time !== null) return fromSingleMark(value, time);
  }
  throw new Error(UNRECOGNISED_JSON);
}
