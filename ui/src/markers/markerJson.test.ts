import { describe, expect, it } from "vitest";
import { parseMarkerJson, UNRECOGNISED_JSON } from "./markerJson";

const json = (value: unknown) => JSON.stringify(value);

describe("parseMarkerJson", () => {
  it("reads a dot_records list, sorting by time and keeping file order for equal times", () => {
    const data = parseMarkerJson(
      json({
        sport_type: "足球",
        dot_records: [
          { id: 2, recording_time: 9000, action: "进球", device_type: "ring", endpoint_id: "r-1", device_name: "左手" },
          { id: 1, recording_time: 5000, action: "射门", extra: true },
          { id: 3, recording_time: 9000, action: "犯规", device_type: "", endpoint_id: "" },
        ],
      }),
    );
    expect(data).toEqual({
      sportType: "足球",
      totalDots: 3,
      dotRecords: [
        { id: 1, recordingTimeMs: 5000, action: "射门" },
        { id: 2, recordingTimeMs: 9000, action: "进球", deviceType: "ring", endpointId: "r-1", deviceName: "左手" },
        { id: 3, recordingTimeMs: 9000, action: "犯规", deviceType: "", endpointId: "" },
      ],
    });
  });

  it("continues with the legacy object of a timeline/v2.0 document", () => {
    const data = parseMarkerJson(
      json({ spec_version: "timeline/v2.0", legacy: { dot_records: [{ id: 7, recording_time: 61000, action: "进球" }] } }),
    );
    expect(data).toEqual({ sportType: "未知", totalDots: 1, dotRecords: [{ id: 7, recordingTimeMs: 61000, action: "进球" }] });
  });

  it("ignores legacy under any other spec_version", () => {
    const text = json({ spec_version: "timeline/v2.1", legacy: { dot_records: [{ recording_time: 1 }] }, dot_records: [] });
    expect(parseMarkerJson(text).totalDots).toBe(0);
  });

  it.each([
    ["no id: the time is the id", { recording_time: 4500 }, { id: 4500, recordingTimeMs: 4500, action: "default" }],
    ["neither id nor time", { action: "传球" }, { id: 0, recordingTimeMs: 0, action: "传球" }],
    ["a text id is not read", { id: "9", recording_time: 100 }, { id: 100, recordingTimeMs: 100, action: "default" }],
    ["false action", { id: 1, recording_time: 1, action: false }, { id: 1, recordingTimeMs: 1, action: "default" }],
    ["zero action", { id: 1, recording_time: 1, action: 0 }, { id: 1, recordingTimeMs: 1, action: "default" }],
    ["empty action", { id: 1, recording_time: 1, action: "" }, { id: 1, recordingTimeMs: 1, action: "default" }],
    ["number action", { id: 1, recording_time: 1, action: 3 }, { id: 1, recordingTimeMs: 1, action: "3" }],
    ["true action", { id: 1, recording_time: 1, action: true }, { id: 1, recordingTimeMs: 1, action: "true" }],
    ["object action", { id: 1, recording_time: 1, action: { x: 1 } }, { id: 1, recordingTimeMs: 1, action: "default" }],
    ["array action", { id: 1, recording_time: 1, action: ["a"] }, { id: 1, recordingTimeMs: 1, action: "default" }],
    [
      "non-text device fields",
      { id: 1, recording_time: 1, device_type: 5, endpoint_id: false, device_name: { n: 1 } },
      { id: 1, recordingTimeMs: 1, action: "default", deviceType: "5", endpointId: "false" },
    ],
    ["null device fields", { id: 1, recording_time: 1, device_type: null }, { id: 1, recordingTimeMs: 1, action: "default" }],
  ])("mark keys: %s", (_name, element, expected) => {
    expect(parseMarkerJson(json({ dot_records: [element] })).dotRecords).toEqual([expected]);
  });

  it("refuses infinite numbers as times and ids", () => {
    const data = parseMarkerJson('{"dot_records":[{"id":1e400,"recording_time":1e400},{"id":-1e400,"recording_time":5}]}');
    expect(data.dotRecords).toEqual([
      { id: 0, recordingTimeMs: 0, action: "default" },
      { id: 5, recordingTimeMs: 5, action: "default" },
    ]);
    expect(() => parseMarkerJson('{"recording_time":1e400}')).toThrow(UNRECOGNISED_JSON);
  });

  it("turns non-object elements into a default mark and fails on null", () => {
    expect(parseMarkerJson(json({ dot_records: [5, "x", true, [1]] })).dotRecords).toEqual(
      Array(4).fill({ id: 0, recordingTimeMs: 0, action: "default" }),
    );
    expect(() => parseMarkerJson(json({ dot_records: [{ recording_time: 1 }, null] }))).toThrow();
  });

  it.each([
    [undefined, "未知"],
    [null, "未知"],
    [false, "未知"],
    [0, "未知"],
    ["", "未知"],
    ["篮球", "篮球"],
    [12, "12"],
    [true, "true"],
    [{ a: 1 }, "未知"],
  ])("sport_type %j → %s", (sportType, expected) => {
    expect(parseMarkerJson(json({ sport_type: sportType, dot_records: [] })).sportType).toBe(expected);
  });

  it("reads a single mark object, ignoring its id and sport_type", () => {
    const data = parseMarkerJson(
      json({ id: 99, sport_type: "x", recording_time: 2500, action: "扣篮", device_type: "band", endpoint_id: "b-1" }),
    );
    expect(data).toEqual({
      sportType: "未知",
      totalDots: 1,
      dotRecords: [{ id: 2500, recordingTimeMs: 2500, action: "扣篮", deviceType: "band", endpointId: "b-1" }],
    });
  });

  it("takes the last of repeated keys", () => {
    expect(parseMarkerJson('{"recording_time":1,"recording_time":2}').dotRecords[0]?.recordingTimeMs).toBe(2);
  });

  it.each([
    ["a top-level array", "[1,2]"],
    ["an object without marks", '{"foo":1}'],
    ["a text time", '{"recording_time":"5"}'],
    ["dot_records that is no list", '{"dot_records":{}}'],
    ["a legacy wrapper without marks", '{"spec_version":"timeline/v2.0","legacy":[]}'],
  ])("fails on %s", (_name, text) => {
    expect(() => parseMarkerJson(text)).toThrow(UNRECOGNISED_JSON);
  });

  it("fails on a syntax error", () => {
    expect(() => parseMarkerJson('{"dot_records": [')).toThrow(SyntaxError);
  });
});
