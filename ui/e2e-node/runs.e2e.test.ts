// The page's intake, marker import and runs against the real commands and real FFmpeg.
import { mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { ffmpegVersion, setHost } from "../src/host";
import { addVideoFromPath } from "../src/intake/videoIntake";
import { importMarkerFile } from "../src/intake/markerIntake";
import type { ClipSegment, OutputMode } from "../src/records";
import { startClippingIn } from "../src/runs";
import { useAppStore } from "../src/store";
import { startInvokeHost, type InvokeHost } from "./invokeHost";
import { makeSilentVideo, makeToneVideo, maxVolumeDb, probe, sha256, tree, type MediaFacts } from "./media";

const TONE = "主机位 A.mp4";
const SILENT = "侧机位 'B'.mkv";
const MARKERS = "打点 marks.csv";
const SAVE_NAME = "多视角 'final' 合集.mp4";
const SOURCES = [MARKERS, SILENT, TONE].sort();

let work: string; // holds the inputs and every output, its name with a blank, an apostrophe and Chinese
let control: string; // the runner's dialog script and log, outside `work`
let host: InvokeHost;
let hashes: Map<string, string>;
const state = () => useAppStore.getState();
const at = (name: string) => join(work, name);

beforeAll(async () => {
  work = await mkdtemp(join(tmpdir(), "tessaline e2e 'runs' 视频-"));
  control = await mkdtemp(join(tmpdir(), "tessaline-e2e-control-"));
  await Promise.all([makeToneVideo(at(TONE), 4), makeSilentVideo(at(SILENT), 3)]);
  // The third mark lies after the end of the 3 s video: a zero-length segment there.
  await writeFile(at(MARKERS), "# time,action\n0.5,射门\n2,进球\n3.8,射门\n");
  hashes = new Map(await Promise.all(SOURCES.map(async (name) => [name, await sha256(at(name))] as const)));

  // The one save dialog of the interleaved run is answered, the next one cancelled.
  await writeFile(join(control, "dialogs.json"), JSON.stringify([at(SAVE_NAME), null]));
  host = startInvokeHost({ dialogsFile: join(control, "dialogs.json"), dialogLogFile: join(control, "dialogs.log") });
  setHost(host);
  state().setFfmpegVersion(await ffmpegVersion());
}, 60_000);

// A failed check must not leave outputs behind for the next run's listing.
afterEach(async () => {
  for (const name of await readdir(work)) {
    if (!SOURCES.includes(name)) await rm(at(name), { recursive: true, force: true });
  }
});

afterAll(async () => {
  setHost(null);
  await host?.close();
  await rm(control, { recursive: true, force: true });
  await rm(work, { recursive: true, force: true });
});

/** What the user does: load the marker file, add the videos, narrow the cut to 0.5 s either side. */
async function loadPage(videos: string[], mode: OutputMode, speeds: number[] = []): Promise<void> {
  state().reset();
  await importMarkerFile(at(MARKERS));
  for (const name of videos) await addVideoFromPath(at(name));
  for (const [index, video] of state().videos.entries()) {
    state().updateVideoClipSettings(video.id, { preSeconds: 0.5, postSeconds: 0.5 });
    state().setVideoPlaybackSpeed(video.id, speeds[index] ?? 1);
  }
  state().setOutputMode(mode);
  expect(state()).toMatchObject({ error: null, status: "ready", outputMode: mode });
  expect(state().videos.map((v) => v.fileName)).toEqual(videos);
}

const lengthS = (segments: Iterable<ClipSegment>, speed = 1) =>
  Array.from(segments).reduce((sum, s) => sum + (s.endMs - s.startMs), 0) / 1000 / speed;

const FRAME = 1001 / 30000;

/**
 * The target format: 320×240 H.264 whose every frame lasts 1001/30000 s, one 48 kHz stereo AAC
 * track, and as many frames as the cut asks for (five frames of slack per joined clip).
 */
function expectNormalised(facts: MediaFacts, seconds: number, clips = 1): void {
  expect(facts.video).toMatchObject({ codec_name: "h264", width: 320, height: 240 });
  expect(facts.frameLengths).toEqual(["1001/30000"]);
  expect(facts.audio).toHaveLength(1);
  expect(facts.audio[0]).toMatchObject({ codec_name: "aac", sample_rate: "48000", channels: 2 });
  expect(Math.abs(Number(facts.video!.nb_frames) - seconds / FRAME)).toBeLessThanOrEqual(5 * clips);
}

async function leftovers(): Promise<string[]> {
  return (await tree(work)).filter((path) => /(^|\/)(\.tmp_clips_|_concat_list\.txt$)/.test(path));
}

describe("one video", () => {
  it.each([
    { mode: "clips" as const, speed: 2, clips: 3, merged: false },
    { mode: "merged" as const, speed: 1, clips: 0, merged: true },
    { mode: "both" as const, speed: 1, clips: 3, merged: true },
  ])("$mode at $speed×", async ({ mode, speed, clips, merged }) => {
    await loadPage([TONE], mode, [speed]);
    const segments = state().segments;
    expect(segments).toHaveLength(3);
    await startClippingIn(useAppStore);

    const folder = at("主机位 A_clips");
    expect(state()).toMatchObject({ status: "completed", outputDir: folder, clipCount: 3, failedCount: 0, error: null });
    const files = await tree(folder);
    const clipFiles = files.filter((f) => f.startsWith("clip_"));
    expect(clipFiles).toHaveLength(clips);
    for (const [index, action] of ["射门", "进球", "射门"].entries()) {
      if (clips > 0) expect(clipFiles.some((f) => new RegExp(`^clip_${index}_\\d+_${action}\\.mp4$`).test(f))).toBe(true);
    }
    const mergedFiles = files.filter((f) => /^highlight_merged_\d+\.mp4$/.test(f));
    expect(mergedFiles).toHaveLength(merged ? 1 : 0);
    expect(state().mergedPath).toBe(merged ? `${folder}/${mergedFiles[0]}` : null);
    expect(files).toHaveLength(clipFiles.length + mergedFiles.length);

    if (speed !== 1) {
      // Re-encoded at the speed, keeping the source's own format.
      for (const [index, file] of clipFiles.sort().entries()) {
        const facts = await probe(join(folder, file));
        expect(facts.video).toMatchObject({ width: 320, height: 240 });
        expect(Math.abs(Number(facts.video!.nb_frames) - lengthS([segments.at(index)!], speed) / FRAME)).toBeLessThanOrEqual(5);
      }
    }
    if (merged)
      expect(Number((await probe(join(folder, mergedFiles[0]!))).video!.nb_frames) * FRAME).toBeGreaterThan(lengthS(segments) - 0.2);
    expect(await leftovers()).toEqual([]);
  });
});

describe("two angles", () => {
  const A_DIR = "A_主机位 A";
  const B_DIR = "B_侧机位 'B'";
  const A_CLIPS = ["0000_射门.mp4", "0001_进球.mp4", "0002_射门.mp4"];
  // B's third segment has no length: skipped.
  const B_CLIPS = ["0000_射门.mp4", "0001_进球.mp4"];

  it.each([
    { mode: "clips" as const, speedB: 2, a: A_CLIPS, b: B_CLIPS, count: 5 },
    { mode: "merged" as const, speedB: 1, a: ["A_合集.mp4"], b: ["B_合集.mp4"], count: 2 },
    { mode: "both" as const, speedB: 1, a: [...A_CLIPS, "A_合集.mp4"], b: [...B_CLIPS, "B_合集.mp4"], count: 7 },
  ])("per angle, $mode", async ({ mode, speedB, a, b, count }) => {
    await loadPage([TONE, SILENT], mode, [1, speedB]);
    const plan = state().multiAnglePlan!;
    const [videoA, videoB] = state().videos;
    const ownA = plan.segmentsByVideo.get(videoA!.id)!.toArray();
    const ownB = plan.segmentsByVideo
      .get(videoB!.id)!
      .toArray()
      .filter((s) => s.endMs > s.startMs);
    expect(ownB).toHaveLength(2);

    await startClippingIn(useAppStore);
    const root = state().outputDir!;
    expect(root).toMatch(new RegExp(`^${work.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}/主机位 A_perangle_\\d{8}_\\d{6}$`));
    expect(state()).toMatchObject({ status: "completed", clipCount: count, failedCount: 0, mergedPath: null, error: null });
    expect(await tree(root)).toEqual([A_DIR, ...a.map((f) => `${A_DIR}/${f}`), B_DIR, ...b.map((f) => `${B_DIR}/${f}`)].sort());

    const expected = (angle: "A" | "B", file: string): [number, number] => {
      const [own, speed] = angle === "A" ? [ownA, 1] : [ownB, speedB];
      const cut = file.endsWith("_合集.mp4") ? own : [own[Number(file.slice(0, 4))]!];
      return [lengthS(cut, speed), cut.length];
    };
    for (const file of a) expectNormalised(await probe(join(root, A_DIR, file)), ...expected("A", file));
    for (const file of b) expectNormalised(await probe(join(root, B_DIR, file)), ...expected("B", file));
    // The silent angle got a silent track; the tone stays audible.
    if (speedB === 1) expect(await maxVolumeDb(join(root, B_DIR, b[0]!))).toBeLessThan(-80);
    expect(await maxVolumeDb(join(root, A_DIR, a[0]!))).toBeGreaterThan(-30);

    expect(await leftovers()).toEqual([]);
  });

  it("interleaved into the chosen file, the temporary folder gone; a cancelled dialog changes nothing", async () => {
    await loadPage([TONE, SILENT], "multi_angle_merged");
    const plan = state().multiAnglePlan!;
    // A1 B1 A2 B2 A3: the third mark lies past the end of B.
    expect(plan.segments.toArray().map((s) => s.sourceVideoId)).toEqual([0, 1, 0, 1, 0].map((i) => state().videos[i]!.id));

    await startClippingIn(useAppStore);
    expect(state()).toMatchObject({
      status: "completed",
      outputDir: work,
      clipCount: 5,
      failedCount: 0,
      mergedPath: at(SAVE_NAME),
      error: null,
    });
    expectNormalised(await probe(at(SAVE_NAME)), lengthS(plan.segments), plan.segments.length);
    expect(await tree(work)).toEqual([...SOURCES, SAVE_NAME].sort());

    const [request] = (await readFile(join(control, "dialogs.log"), "utf8"))
      .trim()
      .split("\n")
      .map((line) => JSON.parse(line));
    expect(request).toMatchObject({ kind: "save", directory: work });
    expect(request.fileName).toMatch(/^主机位 A_multiangle_\d{8}_\d{6}\.mp4$/);

    // The runner's next answer is a cancel: the page stays as it was and nothing is written.
    await loadPage([TONE, SILENT], "multi_angle_merged");
    await startClippingIn(useAppStore);
    expect(state()).toMatchObject({ status: "ready", error: null, outputDir: null });
    expect(await tree(work)).toEqual([...SOURCES, SAVE_NAME].sort());
  });
});

it("leaves the source files byte for byte as they were", async () => {
  for (const [name, hash] of hashes) expect(await sha256(at(name)), name).toBe(hash);
});
