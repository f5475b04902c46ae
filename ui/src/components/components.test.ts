import fc from "fast-check";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it, vi } from "vitest";
import type { DotRecord, EndpointOption, PlanWarning, VideoSource } from "../records";
import { makeVideo, mark } from "../testing/fixtures";
import { actionCounts, endpointCounts, selectedOfTotal, totalCount } from "./card/chipCounts";
import { deviceKindIcon, deviceKindLabel, endpointLabel } from "./card/devices";
import { CardBadges } from "./card/CardBadges";
import { formatBadgeLook, formatFps, formatSummary } from "./card/formatBadge";
import { singleClipStep } from "../runs/runTexts";
import { secondsFieldProblem, storableSeconds } from "./card/secondsText";
import { CompletionReport } from "./page/CompletionPanel";
import { oneLine } from "./page/completionTexts";
import { FFMPEG_BANNER, FULL_DISK_MERGE_FAILURE, missingSourceFailure } from "../testing/ffmpegLogs";
import { NO_RUN_PROBLEMS } from "../records";
import { actionBadgeColors, actionChipColors } from "./common/actionColors";
import { offeredModes } from "./page/outputModes";
import { progressPercent } from "./page/ProgressPanel";
import { startButtonLabel } from "./page/startButtonLabel";
import { buildMultiAnglePlan, firstMarksOfIds } from "../planning";
import { angleCellReaders } from "./preview/angleCells";
import { groupWarnings } from "./preview/warningGroups";

// Thousands of random plans: time enough on a loaded machine, still finite.
vi.setConfig({ testTimeout: 60_000 });

describe("format badge", () => {
  it.each([
    [30000, 1001, "29.97fps"],
    [24000, 1001, "23.98fps"],
    [25, 1, "25fps"],
    [30, 0, "30fps"],
    [60, -1, "60fps"],
    [50, 2, "25.00fps"],
  ])("formatFps(%d, %d) = %s", (num, den, text) => {
    expect(formatFps(num, den)).toBe(text);
  });

  it("takes the average rate, each part falling back to the real rate by itself", () => {
    expect(
      formatSummary(makeVideo({ width: 1280, height: 720, avgFpsNum: 0, avgFpsDen: 0, rFpsNum: 25, rFpsDen: 1, vCodec: "hevc" })),
    ).toBe("1280×720·25fps·hevc");
    expect(formatSummary(makeVideo({ avgFpsNum: 30000, avgFpsDen: 0, rFpsDen: 1001 }))).toBe("1920×1080·29.97fps·h264");
  });

  it("is blue for the baseline, amber with the reasons for a mismatch, gray otherwise", () => {
    expect(formatBadgeLook(true, ["x"])).toMatchObject({ prefix: "基准 · ", tooltip: "基准规格（合集统一目标）" });
    expect(formatBadgeLook(false, ["SAR 4:3", "rotation 90"])).toMatchObject({
      prefix: "⚠ ",
      tooltip: "规格不一致：SAR 4:3; rotation 90",
    });
    expect(formatBadgeLook(false, [])).toEqual({ prefix: "", colors: "bg-gray-800 text-gray-400", tooltip: "与基准一致" });
  });
});

describe("seconds inputs", () => {
  it.each([
    ["7", 7],
    ["75", null],
    ["2.5", 2.5],
    ["0", 0],
    ["60", 60],
    ["60.01", null],
    ["-1", null],
    ["", null],
    ["1e1", 10],
    [" 07 ", 7],
    ["2.", 2],
    [".5", 0.5],
    ["1E1", 10],
    ["0x10", null],
    ["Infinity", null],
    ["abc", null],
  ])("typing %j stores %s", (text, stored) => {
    expect(storableSeconds(text)).toBe(stored);
  });

  // Typing "90" stores 9 on the first key; the field is marked while it says anything the plan
  // does not use (on blur it shows the stored value, in the browser tests).
  it.each([
    ["90", 9, true],
    ["-1", 1, true],
    ["60.5", 60, true],
    ["", 1, true],
    ["abc", 10, true],
    ["75", 7, true],
    ["2.5", 2.5, false],
    ["07", 7, false],
    ["1e1", 10, false],
    ["60", 60, false],
    ["0", 0, false],
  ])("%j with %d stored is marked: %s", (text, stored, marked) => {
    const problem = secondsFieldProblem(text, stored);
    expect(problem !== null).toBe(marked);
    if (marked) expect(problem).toBe(`请输入 0 到 60 之间的秒数；计划仍按 ${stored} 秒剪辑`);
  });
});

describe("devices", () => {
  it.each([
    ["ring", "指环", "⚪"],
    ["heart_rate_band", "心率带", "❤️"],
    ["single_button", "单键", "🔘"],
    ["unknown", "其他", "🎮"],
    [undefined, "其他", "🎮"],
    ["toString", "其他", "🎮"],
  ])("%s is %s %s", (kind, label, icon) => {
    expect(deviceKindLabel(kind)).toBe(label);
    expect(deviceKindIcon(kind)).toBe(icon);
  });

  const options: EndpointOption[] = [
    { endpointId: "b1", deviceType: "band", deviceName: "队长" },
    { endpointId: "r1", deviceType: "ring" },
    { endpointId: "r2", deviceType: "ring", deviceName: "" },
    { endpointId: "r3", deviceType: "ring", deviceName: "左手" },
    { endpointId: "unknown:unknown", deviceType: "unknown" },
  ];
  it.each([
    ["b1", "手环"],
    ["r1", "指环 1"],
    ["r2", "指环 2"],
    ["r3", "左手"],
    ["unknown:unknown", "其他"],
    ["gone", "gone"],
  ])("chip of %s reads %s", (key, label) => {
    expect(endpointLabel(key, options)).toBe(label);
  });
});

describe("chip counts", () => {
  const marks = [
    mark(1, "射门", 1, { endpointId: "r1" }),
    mark(2, "射门", 2, { endpointId: "r2" }),
    mark(3, "进球", 3, { endpointId: "r1" }),
    mark(4, "传球", 4, { deviceType: "band" }),
  ];
  it("count actions over the selected devices only", () => {
    expect(Object.fromEntries(actionCounts(marks, null))).toEqual({ 射门: 2, 进球: 1, 传球: 1 });
    const onlyR1 = actionCounts(marks, new Set(["r1"]));
    expect(Object.fromEntries(onlyR1)).toEqual({ 射门: 1, 进球: 1 });
    expect(totalCount(onlyR1)).toBe(2);
  });
  it("count devices over the selected actions only, by endpoint key", () => {
    expect(Object.fromEntries(endpointCounts(marks, new Set(["射门", "传球"])))).toEqual({ r1: 1, r2: 1, "unknown:band": 1 });
    expect(Object.fromEntries(endpointCounts(marks, new Set()))).toEqual({});
  });
  it.each([
    [null, 5, "5/5"],
    [new Set(["a", "b"]), 5, "2/5"],
    [new Set<string>(), 3, "0/3"],
  ])("selection %o of %d reads %s", (selection, total, text) => {
    expect(selectedOfTotal(selection, total)).toBe(text);
  });
});

describe("action colours", () => {
  it.each([
    ["射门", "red"],
    ["进球", "green"],
    ["犯规", "yellow"],
    ["传球", "blue"],
    ["扣篮", "purple"],
    ["三分", "orange"],
    ["default", "gray"],
    ["constructor", "gray"],
    ["toString", "gray"],
  ])("%s is %s on chips and in the tables", (action, hue) => {
    const chip = actionChipColors(action);
    expect(chip.selected).toBe(`bg-${hue}-500/25 border-${hue}-500/50 text-${hue}-300`);
    expect(chip.unselected).toBe(`bg-${hue}-500/5 border-${hue}-500/15 text-${hue}-400/40`);
    expect(actionBadgeColors(action)).toBe(`bg-${hue}-500/20 text-${hue}-400`);
  });
});

describe("page blocks", () => {
  it.each([
    ["clips", 1, 5, "生成 5 个片段"],
    ["merged", 1, 5, "生成合集（5 个片段）"],
    ["both", 1, 1, "生成片段+合集（1 个片段）"],
    ["multi_angle_merged", 1, 3, "生成片段+合集（3 个片段）"],
    ["multi_angle_merged", 2, 4, "生成多视角合集（4 个片段）"],
    ["clips", 3, 9, "生成各机位片段"],
    ["merged", 2, 9, "生成各机位合集"],
    ["both", 2, 9, "生成各机位片段+合集"],
  ] as const)("start button for %s with %d videos and %d segments: %s", (mode, videos, segments, label) => {
    expect(startButtonLabel(mode, videos, segments)).toBe(label);
  });

  it.each([
    [1, 1, false, ["clips"]],
    [2, 1, false, ["clips", "merged", "both"]],
    [1, 2, true, ["clips", "multi_angle_merged"]],
    [6, 2, true, ["clips", "merged", "both", "multi_angle_merged"]],
    [6, 2, false, ["clips", "merged", "both"]],
  ])("%d segments, %d videos, shared marks %s offer %j", (segments, videos, shared, offered) => {
    expect(offeredModes(segments, videos, shared).map((mode) => mode.value)).toEqual(offered);
  });

  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [7, 7, 100],
    [0, 0, 0],
    [9, 7, 100],
  ])("progress %d of %d fills %d %%", (current, total, percent) => {
    expect(progressPercent(current, total)).toBe(percent);
  });

  // The card's speed label and the run's choice between stream copy and re-encoding must agree,
  // also for a speed a hair away from 1 that the program itself treats as no change.
  it.each([
    [1, false],
    [1 + 1e-9, false],
    [1 - 1e-9, false],
    [1.001, true],
    [2, true],
    [0.25, true],
  ])("speed %d: labelled on the card and re-encoded by the run: %s", (speed, changed) => {
    const badges = renderToStaticMarkup(
      createElement(CardBadges, { video: makeVideo({ playbackSpeed: speed }), isBaseline: false, mismatchReasons: [] }),
    );
    expect(badges.includes(`${speed}x`)).toBe(changed);
    expect(singleClipStep("射门", speed).includes("重编码")).toBe(changed);
  });
});

describe("multi-angle warnings", () => {
  const videos = [makeVideo({ id: "A", fileName: "main.mp4" }), makeVideo({ id: "B", fileName: "side.mov" })];
  it("groups by kind in a fixed order and lists at most five ids per video", () => {
    const warnings: PlanWarning[] = [
      { kind: "zero_length_segment", videoId: "B", dotId: 9 },
      ...[1, 2, 3, 4, 5, 6, 7].map((dotId): PlanWarning => ({ kind: "dot_out_of_range", videoId: "B", dotId })),
      { kind: "dot_out_of_range", videoId: "A", dotId: 8 },
      { kind: "silent_audio_padding", videoId: "B" },
      { kind: "spec_mismatch", videoId: "B", reasons: ["SAR 4:3", "缺音轨"] },
      { kind: "spec_mismatch", videoId: "gone", reasons: ["rotation 90"] },
    ];
    expect(groupWarnings(warnings, videos)).toEqual([
      { kind: "spec_mismatch", title: "规格不一致（将自动重编码）", lines: ["side.mov: SAR 4:3; 缺音轨", "gone: rotation 90"] },
      { kind: "silent_audio_padding", title: "音轨缺失（将补静音轨）", lines: ["side.mov"] },
      {
        kind: "dot_out_of_range",
        title: "打点超出视频时长（合集中将跳过对应位置）",
        lines: ["side.mov: 7 个打点（id 1,2,3,4,5…）", "main.mp4: 1 个打点（id 8）"],
      },
      { kind: "zero_length_segment", title: "零长度片段（已跳过）", lines: ["side.mov · dot 9"] },
    ]);
  });
  it("leaves out empty groups", () => {
    expect(groupWarnings([{ kind: "silent_audio_padding", videoId: "A" }], videos).map((g) => g.kind)).toEqual(["silent_audio_padding"]);
  });
});

describe("multi-angle table cells", () => {
  const cells = (videos: VideoSource[], marks: DotRecord[]) => {
    const plan = buildMultiAnglePlan(videos, marks);
    const readers = angleCellReaders(plan, videos, marks, firstMarksOfIds(marks));
    return { plan, cellsOf: (v: number) => marks.map((_, position) => readers[v]!(position)) };
  };

  it("show a deselected mark, a mark in no segment, and the first segment that holds a shared id", () => {
    const a = makeVideo({ id: "A", preSeconds: 1, postSeconds: 1 });
    const b = makeVideo({ id: "B", selectedActions: new Set(["射门"]), durationMs: 0 });
    // Two marks share id 7; each lies in a segment of its own in A.
    const marks = [mark(7, "射门", 5000), mark(7, "进球", 30000), mark(8, "进球", 30500)];
    const { plan, cellsOf } = cells([a, b], marks);
    const [first, second] = plan.segmentsByVideo.get("A")!;
    expect(cellsOf(0)).toEqual([
      { kind: "segment", segment: first },
      { kind: "segment", segment: first },
      { kind: "segment", segment: second },
    ]);
    expect(cellsOf(1).map((cell) => cell.kind)).toEqual(["not_cut", "deselected", "deselected"]);
  });

  it("find the segment of each kept mark: merged, split at equal times, zero length, after a selection", () => {
    const a = makeVideo({ id: "A", durationMs: 60_000 });
    const b = makeVideo({ id: "B", durationMs: 25_000, preSeconds: 1, postSeconds: 1, selectedActions: new Set(["射门"]) });
    const marks = [
      mark(1, "射门", 5000),
      mark(2, "射门", 6000),
      mark(3, "进球", 20_000),
      mark(4, "射门", 20_000),
      mark(5, "进球", 20_000),
      mark(6, "射门", 40_000),
    ];
    const { plan, cellsOf } = cells([a, b], marks);
    for (const [v, video] of [a, b].entries()) {
      const segments = plan.segmentsByVideo.get(video.id)!.toArray();
      const expected = marks.map((m) => {
        if (video.selectedActions !== null && !video.selectedActions.has(m.action)) return { kind: "deselected" };
        const segment = segments.find((s) => s.sourceDotIds.includes(m.id));
        return segment === undefined ? { kind: "not_cut" } : { kind: "segment", segment };
      });
      expect(cellsOf(v)).toEqual(expected);
    }
    expect(cellsOf(1).map((cell) => cell.kind)).toEqual(["segment", "segment", "deselected", "segment", "deselected", "segment"]);
  });

  it("match a search of every segment for the mark's id, on random plans", () => {
    const markArb = fc.record({
      time: fc.integer({ min: 0, max: 40 }),
      action: fc.constantFrom("射门", "进球"),
      id: fc.integer({ min: 1, max: 8 }),
    });
    const videoArb = fc.record({
      durationMs: fc.integer({ min: 0, max: 45_000 }),
      preSeconds: fc.integer({ min: 0, max: 6 }),
      postSeconds: fc.integer({ min: 0, max: 6 }),
      selectedActions: fc.option(fc.constantFrom(new Set(["射门"]), new Set(["进球"])), { nil: null }),
    });
    fc.assert(
      fc.property(fc.array(markArb, { maxLength: 25 }), fc.boolean(), videoArb, (raw, unique, fields) => {
        const marks = raw
          .map((m) => mark(m.id, m.action, m.time * 1000))
          .sort((x, y) => x.recordingTimeMs - y.recordingTimeMs)
          .map((m, i) => (unique ? { ...m, id: i + 1 } : m));
        const video = makeVideo({ id: "B", ...fields });
        const { plan, cellsOf } = cells([makeVideo({ id: "A" }), video], marks);
        const segments = plan.segmentsByVideo.get("B")!.toArray();
        cellsOf(1).forEach((cell, i) => {
          if (cell.kind === "deselected") return;
          const segment = segments.find((s) => s.sourceDotIds.includes(marks[i]!.id));
          expect(cell).toEqual(segment === undefined ? { kind: "not_cut" } : { kind: "segment", segment });
        });
      }),
      { numRuns: 3000 },
    );
  });
});

describe("completion panel", () => {
  /** The panel as drawn: its summary line, and each problem line with its hover text and full text. */
  function drawn(fields: Partial<Parameters<typeof CompletionReport>[0]>) {
    const report = { clipCount: 0, failedCount: 0, mergedPath: null, ...NO_RUN_PROBLEMS, ...fields };
    const html = renderToStaticMarkup(createElement(CompletionReport, report));
    const summary = /data-testid="completion-summary">(.*?)<\/p>/.exec(html)?.[1]?.replace(/<[^>]+>/g, "");
    const problems = [
      ...html.matchAll(
        /<details class="([^"]*)" data-testid="([^"]*)"><summary[^>]*title="([^"]*)">(.*?)<\/summary><pre[^>]*>(.*?)<\/pre>/gs,
      ),
    ].map(([, classes, testId, title, line, full]) => ({ testId, yellow: classes!.includes("text-yellow-400"), line, title, full }));
    return { summary, problems };
  }

  const LOG = "FFmpeg 合并失败: [mp4 @ 0x1] Error writing trailer\nError closing file: No space left on device";

  it("says which compilation was not made, with the command's text on one line and in full", () => {
    const { summary, problems } = drawn({
      clipCount: 4,
      mergeFailures: [
        { what: "A 机位合集", reason: LOG },
        { what: "B 机位合集", reason: "合并失败: exit 1" },
      ],
    });
    expect(summary).toBe("成功生成 4 个片段");
    expect(problems).toEqual([
      {
        testId: "merge-failure",
        yellow: true,
        line: "A 机位合集未生成，已保留独立片段: FFmpeg 合并失败: [mp4 @ 0x1] Error writing trailer Error closing file: No space left on device",
        title: LOG,
        full: LOG,
      },
      {
        testId: "merge-failure",
        yellow: true,
        line: "B 机位合集未生成，已保留独立片段: 合并失败: exit 1",
        title: "合并失败: exit 1",
        full: "合并失败: exit 1",
      },
    ]);
  });

  it("gives the reason of the first failed clip after the count", () => {
    const reason = "视频文件不存在: /match/right.mov";
    const { summary, problems } = drawn({ clipCount: 3, failedCount: 2, firstClipFailure: { what: "B 机位片段 1", reason } });
    expect(summary).toBe("成功生成 3 个片段，2 个失败");
    expect(problems).toEqual([
      { testId: "clip-failure", yellow: true, line: `B 机位片段 1 剪辑失败: ${reason}`, title: reason, full: reason },
    ]);
  });

  it("adds nothing when everything was made", () => {
    expect(drawn({ clipCount: 5, mergedPath: "/out/m.mp4" })).toEqual({ summary: "成功生成 5 个片段 + 高光合集", problems: [] });
  });

  it.each([
    ["a\nb", "a b"],
    ["  first  \r\n\n  second \n", "first second"],
    ["one line", "one line"],
  ])("oneLine(%j) = %j", (text, line) => {
    expect(oneLine(text)).toBe(line);
  });

  it.each([
    ["a 1 MB line of blanks", `x${" ".repeat(1_000_000)}y`, `… ${" ".repeat(496)}y`],
    ["100,000 lines of a log", "warning\n".repeat(100_000), `warning … ${"warning ".repeat(60)}warning`],
  ])("cuts %s short, keeping its end", (_name, text, line) => {
    expect(oneLine(text)).toBe(line);
  });

  it("shows the cause of FFmpeg's failure, not its banner", () => {
    const text = missingSourceFailure("/videos/比赛 录像.mp4");
    expect(text.length).toBeGreaterThan(1500);
    expect(oneLine(text)).toBe("FFmpeg 剪辑失败: /videos/比赛 录像.mp4: No such file or directory");
  });

  it.each([
    ["a compilation on a full disk", FULL_DISK_MERGE_FAILURE, "FFmpeg 合并失败: … ", "No space left on device Conversion failed!"],
    [
      "a clip FFmpeg was ended in",
      `FFmpeg 剪辑失败: FFmpeg 被信号 SIGKILL 终止\n${FULL_DISK_MERGE_FAILURE.slice("FFmpeg 合并失败: ".length)}`,
      "FFmpeg 剪辑失败: FFmpeg 被信号 SIGKILL 终止 … ",
      "Conversion failed!",
    ],
    [
      "a banner before a long log",
      `FFmpeg 剪辑失败: ${FFMPEG_BANNER}\n${"Input #0 line\n".repeat(60)}x.mp4: Invalid data`,
      "FFmpeg 剪辑失败: … ",
      "Input #0 line x.mp4: Invalid data",
    ],
  ])("a long log of %s: the step that failed, then the log's last lines", (_name, text, start, end) => {
    const line = oneLine(text);
    expect(line.startsWith(start)).toBe(true);
    expect(line.endsWith(end)).toBe(true);
    expect(line.length).toBeLessThanOrEqual(500);
    expect(line).not.toMatch(/configuration:|frame=|ffmpeg version/);
  });
});
