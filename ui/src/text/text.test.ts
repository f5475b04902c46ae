import { afterEach, describe, expect, it, vi } from "vitest";
import {
  angleLetter,
  angleLetterMap,
  clipFileName,
  fileExtension,
  formatClock,
  formatDurationLabel,
  formatFfmpegTime,
  localTimestampTag,
  mergedFileName,
  multiAngleDefaultFileName,
  newVideoId,
  parentDirectory,
  parentDirectoryOrEmpty,
  pathBaseName,
  sanitizeName,
  shortRunId,
  spedUpSeconds,
  stripExtension,
} from ".";
import { makeVideo } from "../testing/fixtures";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("formatFfmpegTime", () => {
  it.each([
    [0, "00:00:00.000"],
    [1234.4, "00:00:01.234"],
    [1234.5, "00:00:01.235"],
    [59_999.5, "00:01:00.000"],
    [3_723_004, "01:02:03.004"],
    [360_000_000, "100:00:00.000"],
    [-20, "00:00:00.000"],
    [-0.4, "00:00:00.000"],
  ])("%d ms → %s", (ms, text) => {
    expect(formatFfmpegTime(ms)).toBe(text);
  });
});

describe("sanitizeName", () => {
  it.each([
    ["射门", "射门"],
    ["a-b c", "a_b_c"],
    ["ＡＢ", "__"],
    // A digit, a hyphen, six letters, a blank and an emoji outside the BMP (two code units).
    ["3-pointr 🏀", "3_pointr___"],
    ["\u4E00\u9FFF\u9FFF\uA000", "\u4E00\u9FFF\u9FFF_"],
    ["../etc/passwd", "___etc_passwd"],
  ])("%s → %s", (input, output) => {
    expect(sanitizeName(input)).toBe(output);
  });
});

describe("names that read the clock", () => {
  it("put the epoch milliseconds and the sanitised action into clip and compilation names", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(1_700_000_000_123));
    expect(clipFileName(3, "射门 🏀")).toBe("clip_3_1700000000123_射门___.mp4");
    expect(mergedFileName()).toBe("highlight_merged_1700000000123.mp4");
    vi.setSystemTime(new Date(1_700_000_000_500));
    expect(clipFileName(4, "进球")).toBe("clip_4_1700000000500_进球.mp4");
  });

  it("builds the multi-angle default name from the stem and the local time", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2024, 0, 5, 7, 8, 9));
    expect(localTimestampTag()).toBe("20240105_070809");
    expect(multiAngleDefaultFileName("match.final.mp4")).toBe("match.final_multiangle_20240105_070809.mp4");
    expect(multiAngleDefaultFileName(".hidden")).toBe(".hidden_multiangle_20240105_070809.mp4");
  });
});

describe("random ids", () => {
  it("take the first eight characters of a UUID for a run id", () => {
    vi.spyOn(globalThis.crypto, "randomUUID").mockReturnValue("0123abcd-0000-4000-8000-000000000000");
    expect(shortRunId()).toBe("0123abcd");
    expect(newVideoId()).toBe("0123abcd-0000-4000-8000-000000000000");
  });

  it("fall back to the clock and a random number without a UUID source", () => {
    vi.stubGlobal("crypto", {});
    vi.useFakeTimers();
    vi.setSystemTime(new Date(1_700_000_000_000));
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    try {
      expect(shortRunId()).toBe("1700000000000500");
      expect(newVideoId()).toBe("v-1700000000000-iiiiii");
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("differ between calls", () => {
    expect(newVideoId()).not.toBe(newVideoId());
    expect(shortRunId()).toMatch(/^[0-9a-f]{8}$/);
  });
});

describe("path functions", () => {
  it.each([
    ["markers.TESSA", "tessa"],
    ["markers.tessa.txt", "txt"],
    ["noext", ""],
    ["trailing.", ""],
    ["C:\\clips.old\\readme", "old\\readme"],
  ])("fileExtension(%s) = %s", (path, ext) => {
    expect(fileExtension(path)).toBe(ext);
  });

  // "\" is an ordinary character of a Linux name: only "/" separates.
  it.each([
    ["C:/videos/game.mp4", "game.mp4"],
    ["game.mp4", "game.mp4"],
    ["/videos/", ""],
    ["/home/u/match\\2024/game.mp4", "game.mp4"],
    ["/home/u/half\\time.mp4", "half\\time.mp4"],
    ["a\\b.mp4", "a\\b.mp4"],
  ])("pathBaseName(%s) = %s", (path, base) => {
    expect(pathBaseName(path)).toBe(base);
  });

  it.each([
    ["out.mp4", ".", ""],
    ["/home/u/v.mp4", "/home/u", "/home/u"],
    ["/v.mp4", "", ""],
    ["/home/u/match\\2024/v.mp4", "/home/u/match\\2024", "/home/u/match\\2024"],
    ["/home/u/match\\v.mp4", "/home/u", "/home/u"],
    ["match\\v.mp4", ".", ""],
  ])("parentDirectory(%s) = %s, parentDirectoryOrEmpty = %s", (path, parent, parentOrEmpty) => {
    expect(parentDirectory(path)).toBe(parent);
    expect(parentDirectoryOrEmpty(path)).toBe(parentOrEmpty);
  });

  it.each([
    ["game.mp4", "game"],
    ["a.b.mp4", "a.b"],
    [".hidden", ".hidden"],
    ["noext", "noext"],
  ])("stripExtension(%s) = %s", (name, stem) => {
    expect(stripExtension(name)).toBe(stem);
  });
});

describe("angle letters", () => {
  it.each([
    [0, "A"],
    [25, "Z"],
    [26, "AA"],
    [27, "AB"],
    [51, "AZ"],
    [52, "BA"],
    [701, "ZZ"],
    [702, "AAA"],
    [703, "AAB"],
    [18_277, "ZZZ"],
    [18_278, "AAAA"],
  ])("position %d → %s", (position, letters) => {
    expect(angleLetter(position)).toBe(letters);
  });

  it("map video ids to letters in list order", () => {
    const videos = Array.from({ length: 28 }, (_, i) => makeVideo({ id: `v${i}` }));
    const letters = angleLetterMap({ sourceById: new Map(videos.map((v) => [v.id, v])) });
    expect(letters.get("v0")).toBe("A");
    expect(letters.get("v26")).toBe("AA");
    expect([...letters.values()].slice(-2)).toEqual(["AA", "AB"]);
  });
});

describe("time formats", () => {
  it.each([
    [0, "00:00.0"],
    [65_432, "01:05.4"],
    [3_723_004, "62:03.0"],
    [999.9, "00:00.9"],
    [-1_500, "-00:01.5"],
    [-65_432, "-01:05.4"],
  ])("formatClock(%d) = %s", (ms, text) => {
    expect(formatClock(ms)).toBe(text);
  });

  it.each([
    [1_499, "1秒"],
    [1_500, "2秒"],
    [59_500, "1分00秒"],
    [125_000, "2分05秒"],
    [3_600_000, "60分00秒"],
    [0, "0秒"],
    [null, "0秒"],
  ])("formatDurationLabel(%s) = %s", (ms, text) => {
    expect(formatDurationLabel(ms)).toBe(text);
  });

  it("pads every field of the local timestamp", () => {
    expect(localTimestampTag(new Date(987, 11, 31, 23, 59, 58))).toBe("09871231_235958");
  });
});

describe("spedUpSeconds", () => {
  it.each([
    [6000, 1, "6.0s"],
    [6000, 4, "1.5s"],
    [12_000, 0.25, "48.0s"],
    [0, 2, "0.0s"],
  ])("%d ms at %dx lasts %s", (ms, speed, text) => {
    expect(spedUpSeconds(ms, speed)).toBe(text);
  });
});
