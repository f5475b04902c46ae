// The line formats: JSON lines, comma-separated, white-space-separated, plain seconds and
// clock times. Every line yields at most one mark.
import type { DotRecord, MarkerData } from "../records";
import { finiteNumber, isJsonObject, markAction, sortByTime } from "./fields";
import { parseTimeToken } from "./timeToken";

export const IMPORTED_SPORT = "导入训练";
export const NO_MARKS_FOUND = "未能从文件中解析到任何打点记录。支持格式：JSON / CSV / 空格分隔 / 纯秒数 / HH:MM:SS";

function jsonLineMark(line: string): DotRecord | null {
  if (!line.startsWith("{")) return null;
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    return null;
  }
  if (!isJsonObject(value)) return null;
  const time = finiteNumber(value["recording_time"]);
  return time === null ? null : { id: time, action: markAction(value), recordingTimeMs: time };
}

function timedMark(timeField: string, actionField: string | undefined): DotRecord | null {
  const time = parseTimeToken(timeField);
  if (time === null) return null;
  return { id: time, action: actionField === undefined || actionField === "" ? "default" : actionField, recordingTimeMs: time };
}

function commaLineMark(line: string): DotRecord | null {
  if (!line.includes(",")) return null;
  const fields = line.split(",").map((f) => f.trim());
  return timedMark(fields[0]!, fields[1]);
}

function spacedLineMark(line: string): DotRecord | null {
  const fields = line.split(/\s+/);
  return timedMark(fields[0]!, fields[1]);
}

function lineMark(line: string): DotRecord | null {
  return jsonLineMark(line) ?? commaLineMark(line) ?? spacedLineMark(line);
}

export function parseMarkerLines(text: string): MarkerData {
  const marks: DotRecord[] = [];
  // Only LF and CR LF end a line; a lone CR stays inside it (and counts as white space).
  for (const rawLine of text.split(/\r?\n/)) {
    const line = rawLine.trim();
    if (line === "" || line.startsWith("#") || line.startsWith("//")) continue;
    const mark = lineMark(line);
    if (mark !== null) marks.push(mark);
  }
  if (marks.length === 0) throw new Error(NO_MARKS_FOUND);
  sortByTime(marks);
  return { sportType: IMPORTED_SPORT, dotRecords: marks, totalDots: marks.length };
}
