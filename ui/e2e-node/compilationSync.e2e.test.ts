// Sound and picture of the page's multi-angle compilations on real FFmpeg: two camera-like
// angles (25 and 29.97 fps) with a flash and a beep every 4 s, a dozen marks on the flashes,
// run per angle and interleaved by the page's own run code through tessaline-invoke.
import { mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ffmpegVersion, setHost } from "../src/host";
import { addVideoFromPath } from "../src/intake/videoIntake";
import { importMarkerFile } from "../src/intake/markerIntake";
import type { OutputMode } from "../src/records";
import { startClippingIn } from "../src/runs";
import { useAppStore } from "../src/store";
import { startInvokeHost, type InvokeHost } from "./invokeHost";
import { beepLevels, beepTimes, CAMERA_CODECS, flashTimes, makeFlashBeepCamera } from "./media";

const MARKS = 12;
const ANGLES = [
  { name: "A 25.mp4", rate: "25", period: 100 },
  { name: "B 29.97.mp4", rate: "30000/1001", period: 120 },
];
/** Sources of other codecs, run alone at the slow speeds; `fps` is their clips' frame rate. */
const OTHER_CODECS = [
  { name: "C 29.97 mp3.avi", rate: "30000/1001", period: 120, codecs: CAMERA_CODECS.mpeg4Mp3, fps: 30000 / 1001 },
  { name: "D 59.94 opus.mkv", rate: "60000/1001", period: 240, codecs: CAMERA_CODECS.h264Opus, fps: 60000 / 1001 },
];

let work: string;
let control: string;
let host: InvokeHost;
const state = () => useAppStore.getState();
const at = (name: string) => join(work, name);

beforeAll(async () => {
  work = await mkdtemp(join(tmpdir(), "tessaline sync-"));
  control = await mkdtemp(join(tmpdir(), "tessaline-sync-control-"));
  await Promise.all([
    ...ANGLES.map(({ name, rate, period }) => makeFlashBeepCamera(at(name), rate, period, 4 * MARKS + 3)),
    ...OTHER_CODECS.map(({ name, rate, period, codecs }) => makeFlashBeepCamera(at(name), rate, period, 4 * MARKS + 3, codecs)),
  ]);
  // A mark on every flash.
  const marks = Array.from({ length: MARKS }, (_, k) => `${4 * (k + 1)},进球`);
  await writeFile(at("marks.csv"), `# time,action\n${marks.join("\n")}\n`);
  await writeFile(join(control, "dialogs.json"), JSON.stringify([at("interleaved.mp4")]));
  host = startInvokeHost({ dialogsFile: join(control, "dialogs.json"), dialogLogFile: join(control, "dialogs.log") });
  setHost(host);
  state().setFfmpegVersion(await ffmpegVersion());
}, 120_000);

afterAll(async () => {
  setHost(null);
  await host?.close();
  await rm(control, { recursive: true, force: true });
  await rm(work, { recursive: true, force: true });
});

async function runPage(mode: OutputMode): Promise<void> {
  state().reset();
  await importMarkerFile(at("marks.csv"));
  for (const { name } of ANGLES) await addVideoFromPath(at(name));
  for (const video of state().videos) state().updateVideoClipSettings(video.id, { preSeconds: 1.5, postSeconds: 1.5 });
  state().setOutputMode(mode);
  expect(state()).toMatchObject({ error: null, status: "ready" });
  await startClippingIn(useAppStore);
  expect(state()).toMatchObject({ status: "completed", failedCount: 0, error: null });
}

/** Each beep's offset from its flash, in ms, and whether all lie within one output frame. */
async function expectInStep(path: string, clips: number): Promise<void> {
  const target = state().multiAnglePlan!.target;
  const frame = target.fpsDen / target.fpsNum;
  const [flashes, beeps] = await Promise.all([flashTimes(path), beepTimes(path)]);
  expect(flashes).toHaveLength(clips);
  expect(beeps).toHaveLength(clips);
  const offsets = flashes.map((flash, k) => Math.round((beeps[k]! - flash) * 1000));
  expect(
    offsets.every((ms) => Math.abs(ms) <= frame * 1000 + 0.5),
    `${path}: beep minus flash per clip (ms) ${offsets.join(" ")}, one frame ${(frame * 1000).toFixed(1)} ms`,
  ).toBe(true);
}

describe("every beep stays within a frame of its flash at every join", () => {
  it("per angle, each angle's compilation", async () => {
    await runPage("merged");
    const root = state().outputDir!;
    const compilations = (await readdir(root, { recursive: true })).filter((f) => f.endsWith("_合集.mp4")).sort();
    expect(compilations).toHaveLength(ANGLES.length);
    for (const file of compilations) await expectInStep(join(root, file), MARKS);
  });

  it("interleaved, the angles mark by mark", async () => {
    await runPage("multi_angle_merged");
    expect(state().mergedPath).toBe(at("interleaved.mp4"));
    await expectInStep(at("interleaved.mp4"), MARKS * ANGLES.length);
  });
});

/** Beep minus flash of a file, in seconds, flash by flash; a beep needs `quiet` seconds before it. */
async function offsets(path: string, quiet?: number): Promise<{ offsets: number[]; beeps: number[] }> {
  const [flashes, beeps] = await Promise.all([flashTimes(path), beepTimes(path, quiet)]);
  expect(beeps, path).toHaveLength(flashes.length);
  return { offsets: flashes.map((flash, k) => beeps[k]! - flash), beeps };
}

const mean = (values: readonly number[]) => values.reduce((sum, v) => sum + v, 0) / values.length;

describe("at a changed speed, every beep stays within a frame of its source's place at every join", () => {
  // One source a run, its clips at the source's own frame rate.
  const RUNS: [string, number, number][] = [
    ...[0.25, 0.5, 2, 4].map((speed): [string, number, number] => ["A 25.mp4", speed, 25]),
    ...OTHER_CODECS.flatMap(({ name, fps }): [string, number, number][] => [
      [name, 0.25, fps],
      [name, 0.5, fps],
    ]),
  ];

  it.each(RUNS)("%s at %sx", async (name, speed, fps) => {
    state().reset();
    await importMarkerFile(at("marks.csv"));
    await addVideoFromPath(at(name));
    const video = state().videos[0]!;
    state().updateVideoClipSettings(video.id, { preSeconds: 1.5, postSeconds: 1.5 });
    state().setVideoPlaybackSpeed(video.id, speed);
    state().setOutputMode("merged");
    expect(state()).toMatchObject({ error: null, status: "ready" });
    await startClippingIn(useAppStore);
    expect(state()).toMatchObject({ status: "completed", failedCount: 0, error: null });

    // The source's own offset, stretched with the speed, is where each beep belongs.
    const own = await offsets(at(name));
    const expected = mean(own.offsets) / speed;
    // A slowed beep's start is spread over the stretch: its quiet is stretched with it.
    const found = await offsets(state().mergedPath!, 0.03 / Math.min(speed, 1));
    expect(found.offsets).toHaveLength(MARKS);
    const frame = 1 / fps;
    const figures =
      `${name} at ${speed}x: beep minus flash per clip (ms) ${found.offsets.map((o) => Math.round(o * 1000)).join(" ")}, ` +
      `expected ${(expected * 1000).toFixed(1)}, one frame ${(frame * 1000).toFixed(1)} ms`;
    console.log(figures);
    expect(
      found.offsets.every((o) => Math.abs(o - expected) <= frame + 0.0005),
      figures,
    ).toBe(true);

    // Each beep as loud as the source's, all along (0.1 s, played at the speed).
    const level = mean(await beepLevels(at(name), own.beeps, 0.1));
    const levels = await beepLevels(state().mergedPath!, found.beeps, 0.1 / speed);
    const loudness = `${name} at ${speed}x: beep levels (dB) ${levels.map((db) => db.toFixed(1)).join(" ")}, the source's ${level.toFixed(1)}`;
    console.log(loudness);
    expect(
      levels.every((db) => Math.abs(db - level) <= 3),
      loudness,
    ).toBe(true);
  });
});
