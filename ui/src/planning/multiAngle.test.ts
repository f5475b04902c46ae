import { describe, expect, it } from "vitest";
import type { VideoSource } from "../records";
import { makeVideo, mark, SIDE_ANGLE_PROBE, spans } from "../testing/fixtures";
import { buildMultiAnglePlan, commonMarkIds, deriveTarget, hasCommonMarks, specMismatchReasons } from "./multiAngle";

const baselineA = makeVideo({ id: "A", fileName: "a.mp4" });
const angleB = makeVideo({
  id: "B",
  fileName: "b.mp4",
  ...SIDE_ANGLE_PROBE,
  durationMs: 30000,
  preSeconds: 5,
  postSeconds: 5,
});
const marks = [mark(1, "射门", 5000), mark(2, "进球", 20000), mark(3, "射门", 40000)];

describe("buildMultiAnglePlan", () => {
  it("plans the worked example: target, reasons, own segments, warnings and interleave", () => {
    const plan = buildMultiAnglePlan([baselineA, angleB], marks);
    expect(plan.target).toEqual({ width: 1920, height: 1080, fpsNum: 30000, fpsDen: 1001, ensureAudio: true });
    expect(specMismatchReasons(baselineA, plan.target)).toEqual([]);
    const reasonsB = [
      "分辨率 1280×720 ≠ 1920×1080",
      "rotation 90",
      "帧率 25.00fps ≠ 29.97fps",
      "编码 hevc/yuv420p ≠ h264/yuv420p",
      "缺音轨",
    ];
    expect(specMismatchReasons(angleB, plan.target)).toEqual(reasonsB);
    expect([...plan.sourceById.keys()]).toEqual(["A", "B"]);
    expect(spans(plan.segmentsByVideo.get("A")!)).toEqual([
      [0, 7000, "射门"],
      [10000, 22000, "进球"],
      [30000, 42000, "射门"],
    ]);
    expect(spans(plan.segmentsByVideo.get("B")!)).toEqual([
      [0, 10000, "射门"],
      [15000, 25000, "进球"],
      [30000, 30000, "射门"],
    ]);
    expect(plan.warnings).toEqual([
      { kind: "spec_mismatch", videoId: "B", reasons: reasonsB },
      { kind: "silent_audio_padding", videoId: "B" },
      { kind: "dot_out_of_range", videoId: "B", dotId: 3 },
      { kind: "zero_length_segment", videoId: "B", dotId: 3 },
    ]);
    expect(plan.segments.toArray().map((s) => [s.sourceVideoId, s.startMs, s.endMs])).toEqual([
      ["A", 0, 7000],
      ["B", 0, 10000],
      ["A", 10000, 22000],
      ["B", 15000, 25000],
      ["A", 30000, 42000],
    ]);
  });

  it("lets a merged segment stand once, at the first of its shared marks", () => {
    const a = makeVideo({ id: "A" });
    const b = makeVideo({ id: "B", preSeconds: 1, postSeconds: 1 });
    const plan = buildMultiAnglePlan([a, b], [mark(1, "射门", 5000), mark(2, "射门", 12000)]);
    expect(plan.segments.toArray().map((s) => [s.sourceVideoId, s.startMs, s.endMs])).toEqual([
      ["A", 0, 14000],
      ["B", 4000, 6000],
      ["B", 11000, 13000],
    ]);
  });

  it("plans the interleave over shared marks only, apart from each angle's own plan", () => {
    const a = makeVideo({ id: "A", selectedActions: new Set(["射门"]) });
    const b = makeVideo({ id: "B" });
    const plan = buildMultiAnglePlan([a, b], [mark(1, "射门", 20000), mark(2, "进球", 21000)]);
    expect(spans(plan.segmentsByVideo.get("B")!)).toEqual([
      [10000, 16500, "射门"],
      [16500, 23000, "进球"],
    ]);
    expect(plan.segments.toArray().map((s) => [s.sourceVideoId, s.startMs, s.endMs])).toEqual([
      ["A", 10000, 22000],
      ["B", 10000, 22000],
    ]);
  });

  it("takes a mark at the very end of a video and skips one a millisecond later", () => {
    const a = makeVideo({ id: "A", durationMs: 20000 });
    const b = makeVideo({ id: "B", durationMs: 19999 });
    const plan = buildMultiAnglePlan([a, b], [mark(1, "射门", 20000)]);
    expect(plan.segments.toArray().map((s) => s.sourceVideoId)).toEqual(["A"]);
    expect(plan.warnings).toEqual([{ kind: "dot_out_of_range", videoId: "B", dotId: 1 }]);
    expect(spans(plan.segmentsByVideo.get("B")!)).toEqual([[10000, 19999, "射门"]]);
  });

  it("takes the segment of marks that share an id once per angle, the last one under that id", () => {
    const a = makeVideo({ id: "A", preSeconds: 1, postSeconds: 1 });
    const b = makeVideo({ id: "B", preSeconds: 1, postSeconds: 1 });
    const plan = buildMultiAnglePlan([a, b], [mark(7, "射门", 5000), mark(7, "进球", 30000)]);
    expect(plan.segments.toArray().map((s) => [s.sourceVideoId, s.startMs])).toEqual([
      ["A", 29000],
      ["B", 29000],
    ]);
  });

  it("leaves the interleave empty without shared marks while each angle keeps its own plan", () => {
    const a = makeVideo({ id: "A", selectedActions: new Set(["射门"]) });
    const b = makeVideo({ id: "B", selectedActions: new Set(["进球"]) });
    const plan = buildMultiAnglePlan([a, b], marks);
    expect(plan.segments.toArray()).toEqual([]);
    expect(plan.segmentsByVideo.get("A")).toHaveLength(2);
    expect(plan.segmentsByVideo.get("B")).toHaveLength(1);
  });

  it("gives a video without duration no segments, no interleave entries and every mark out of range", () => {
    const plan = buildMultiAnglePlan([makeVideo({ id: "A" }), makeVideo({ id: "B", durationMs: null })], [mark(1, "a", 1000)]);
    expect(plan.segmentsByVideo.get("B")!.toArray()).toEqual([]);
    expect(plan.segments.toArray().map((s) => s.sourceVideoId)).toEqual(["A"]);
    expect(plan.warnings).toEqual([{ kind: "dot_out_of_range", videoId: "B", dotId: 1 }]);
  });

  it("does not change its inputs", () => {
    const videos = [baselineA, angleB];
    const before = structuredClone({ videos, marks });
    buildMultiAnglePlan(videos, marks);
    expect({ videos, marks }).toEqual(before);
  });
});

describe("deriveTarget", () => {
  it.each([
    ["average rate", { avgFpsNum: 25, avgFpsDen: 1, rFpsNum: 50, rFpsDen: 2 }, [25, 1]],
    ["real rate when the average is 0", { avgFpsNum: 0, avgFpsDen: 0, rFpsNum: 24000, rFpsDen: 1001 }, [24000, 1001]],
    ["each part falls back by itself", { avgFpsNum: 30, avgFpsDen: 0, rFpsNum: 60, rFpsDen: 2 }, [30, 2]],
    ["denominator 1 when both are 0", { avgFpsNum: 0, avgFpsDen: 0, rFpsNum: 30, rFpsDen: 0 }, [30, 1]],
  ])("frame rate: %s", (_name, rates, [fpsNum, fpsDen]) => {
    expect(deriveTarget([makeVideo(rates)])).toMatchObject({ fpsNum, fpsDen });
  });

  it.each([
    [[true, true], false],
    [[false, false], false],
    [[false, true], true],
  ])("audio %j → ensureAudio %s", (audio, ensureAudio) => {
    expect(deriveTarget(audio.map((hasAudio) => makeVideo({ hasAudio }))).ensureAudio).toBe(ensureAudio);
  });
});

describe("specMismatchReasons", () => {
  const target = { width: 1920, height: 1080, fpsNum: 25, fpsDen: 1, ensureAudio: false };
  const check = (video: Partial<VideoSource>, t = target) => specMismatchReasons(makeVideo(video), t);

  it.each([
    ["a match", { avgFpsNum: 25, avgFpsDen: 1 }, []],
    ["an empty SAR", { avgFpsNum: 25, avgFpsDen: 1, sar: "" }, []],
    ["24 against 25", { avgFpsNum: 24, avgFpsDen: 1 }, ["帧率 24.00fps ≠ 25.00fps"]],
    ["a SAR", { avgFpsNum: 25, avgFpsDen: 1, sar: "4:3" }, ["SAR 4:3"]],
    ["a pixel format", { avgFpsNum: 25, avgFpsDen: 1, pixFmt: "yuv422p" }, ["编码 h264/yuv422p ≠ h264/yuv420p"]],
    [
      "audio of another kind",
      { avgFpsNum: 25, avgFpsDen: 1, aCodec: "mp3", aSampleRate: 44100, aChannels: 1 },
      ["音频编码 mp3", "采样率 44100", "声道 1"],
    ],
    [
      "audio fields missing",
      { avgFpsNum: 25, avgFpsDen: 1, aCodec: null, aSampleRate: null, aChannels: null },
      ["音频编码 ?", "采样率 ?", "声道 ?"],
    ],
    ["no audio and no padding", { avgFpsNum: 25, avgFpsDen: 1, hasAudio: false, aCodec: null }, []],
    ["a negative rotation", { avgFpsNum: 25, avgFpsDen: 1, rotation: -90 }, ["rotation -90"]],
  ])("%s", (_name, video, reasons) => {
    expect(check(video)).toEqual(reasons);
  });

  it("allows frame rates within 0.5 of the target", () => {
    expect(check({ avgFpsNum: 30000, avgFpsDen: 1001 }, { ...target, fpsNum: 30, fpsDen: 1 })).toEqual([]);
    expect(check({ avgFpsNum: 255, avgFpsDen: 10 }, target)).toEqual([]);
  });

  it("writes an exact half of the rate rounded upward", () => {
    expect(check({ avgFpsNum: 193, avgFpsDen: 8 })).toEqual(["帧率 24.13fps ≠ 25.00fps"]);
  });
});

describe("commonMarkIds", () => {
  it("intersects the selections of every video; empty below two videos", () => {
    const a = makeVideo({ id: "A", selectedActions: new Set(["射门"]) });
    const b = makeVideo({ id: "B" });
    expect([...commonMarkIds([a, b], marks)]).toEqual([1, 3]);
    expect([...commonMarkIds([b], marks)]).toEqual([]);
    expect(hasCommonMarks([a, b], marks)).toBe(true);
    expect(hasCommonMarks([a, makeVideo({ id: "C", selectedEndpoints: new Set() })], marks)).toBe(false);
  });

  it("counts marks that share an id once", () => {
    const twice = [mark(5, "a", 1000), mark(5, "a", 1000)];
    expect([...commonMarkIds([makeVideo(), makeVideo({ id: "B" })], twice)]).toEqual([5]);
  });
});
