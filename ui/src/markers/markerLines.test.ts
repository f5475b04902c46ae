import { describe, expect, it } from "vitest";
import { NO_MARKS_FOUND, parseMarkerLines } from "./markerLines";

const marks = (text: string) => parseMarkerLines(text).dotRecords.map((m) => [m.id, m.recordingTimeMs, m.action]);

describe("parseMarkerLines", () => {
  it.each([
    ["plain seconds", "12", [[12000, 12000, "default"]]],
    ["clock time and action", "0:01:05 犯规", [[65000, 65000, "犯规"]]],
    ["comma with empty action", "10,,extra", [[10000, 10000, "default"]]],
    ["comma with trimmed fields", " 10 ,  射门 , x", [[10000, 10000, "射门"]]],
    ["white space with extra fields", "10 射门 extra", [[10000, 10000, "射门"]]],
    ["tab and no-break space separate", "10\t\u00A0进球", [[10000, 10000, "进球"]]],
    ["comma line falling through to white space", "10 射门,x", [[10000, 10000, "射门,x"]]],
    ["a hash after the time is an action", "5 # note", [[5000, 5000, "#"]]],
    ["JSON line", '{"recording_time": 1500, "action": "传球", "id": 3, "endpoint_id": "e"}', [[1500, 1500, "传球"]]],
    ["JSON line without action", '{"recording_time": 1500}', [[1500, 1500, "default"]]],
    ["JSON line with a text time goes to the comma rule", '{"recording_time": "5", "action": "x"}', []],
    ["ISO date", "2024-01-05,进球", [[Date.UTC(2024, 0, 5), Date.UTC(2024, 0, 5), "进球"]]],
  ])("%s", (_name, text, expected) => {
    if (expected.length === 0) expect(() => parseMarkerLines(text)).toThrow(NO_MARKS_FOUND);
    else expect(marks(text)).toEqual(expected);
  });

  it("skips headers, comments and lines that do not start with a time", () => {
    const text = ["time,action", "# comment", "// comment", "", "射门,12", "Jan 5 射门", "3,射门"].join("\n");
    expect(marks(text)).toEqual([[3000, 3000, "射门"]]);
  });

  it("sorts by time, keeps line order for equal times and shares ids between them", () => {
    const data = parseMarkerLines("20 b\r\n10 a\n20 c\n-1 before");
    expect(data.sportType).toBe("导入训练");
    expect(data.totalDots).toBe(4);
    expect(data.dotRecords.map((m) => [m.id, m.action])).toEqual([
      [-1000, "before"],
      [10000, "a"],
      [20000, "b"],
      [20000, "c"],
    ]);
  });

  it("does not end a line at a lone CR", () => {
    expect(marks("10 a\r20 b")).toEqual([[10000, 10000, "a"]]);
  });

  it("fails with the format list when nothing is readable", () => {
    expect(() => parseMarkerLines("hello\nworld")).toThrow(NO_MARKS_FOUND);
    expect(NO_MARKS_FOUND).toBe("未能从文件中解析到任何打点记录。支持格式：JSON / CSV / 空格分隔 / 纯秒数 / HH:MM:SS");
  });
});

describe("parseMarkerLines on long lines", () => {
  const digits = "1".repeat(1 << 20);
  it.each([
    ["a plain line", `${digits}a`],
    ["a comma line", `${digits}a,射门`],
    ["a white-space line", `${digits}a 射门`],
    ["a JSON-looking line", `{${digits}a`],
  ])("refuses a megabyte of digits followed by a letter as %s well under a second", (_name, line) => {
    const started = performance.now();
    expect(() => parseMarkerLines(`${line}\n${line}`)).toThrow(NO_MARKS_FOUND);
    expect(performance.now() - started).toBeLessThan(1000);
  });

  it("still reads the marks around such a line", () => {
    expect(marks(`${digits}a,射门\n7,进球`)).toEqual([[7000, 7000, "进球"]]);
  });
});
