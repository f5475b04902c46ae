// Runs that go partly wrong, and a save path that is a source video, through the page's own run
// code against the real commands and real FFmpeg.
import { execFile } from "node:child_process";
import { closeSync, openSync, writeSync } from "node:fs";
import { copyFile, link, mkdtemp, readdir, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { ffmpegVersion, setHost, type Host } from "../src/host";
import { addVideoFromPath } from "../src/intake/videoIntake";
import { importMarkerFile } from "../src/intake/markerIntake";
import type { OutputMode } from "../src/records";
import { runMultiAngleInterleavedPipeline, startClippingIn } from "../src/runs";
import { useAppStore } from "../src/store";
import { startInvokeHost, type InvokeHost } from "./invokeHost";
import { makeSilentVideo, makeToneVideo, sha256, tree } from "./media";

const run = promisify(execFile);

const TONE = "主机位 A.mp4";
const SILENT = "侧机位 'B'.mkv";
const MARKERS = "打点 marks.csv";
const SOURCES = [MARKERS, SILENT, TONE].sort();
const LINK_A = "link to A.mp4";
const HARD_LINK_B = "hard link of B.mp4";

let work: string;
let control: string;
let runner: InvokeHost;
let hashes: Map<string, string>;
const state = () => useAppStore.getState();
const at = (name: string) => join(work, name);

// The save dialog's answers, in the order the tests below open it: a source video by its own
// name, through a symbolic link, as a hard link and with "./" in its path.
const chosenPaths = () => [at(TONE), at(LINK_A), at(HARD_LINK_B), `${work}/./${TONE}`];

beforeAll(async () => {
  work = await mkdtemp(join(tmpdir(), "tessaline e2e 'failures' 视频-"));
  control = await mkdtemp(join(tmpdir(), "tessaline-e2e-control-"));
  await Promise.all([makeToneVideo(at(TONE), 4), makeSilentVideo(at(SILENT), 3)]);
  await writeFile(at(MARKERS), "# time,action\n0.5,射门\n2,进球\n3.8,射门\n");
  hashes = new Map(await Promise.all(SOURCES.map(async (name) => [name, await sha256(at(name))] as const)));
  await writeFile(join(control, "dialogs.json"), JSON.stringify(chosenPaths()));
  runner = startInvokeHost({ dialogsFile: join(control, "dialogs.json") });
  setHost(runner);
  state().setFfmpegVersion(await ffmpegVersion());
}, 60_000);

// A failed check must not leave outputs behind for the next test's listing.
afterEach(async () => {
  setHost(runner);
  for (const name of await readdir(work)) {
    if (![...SOURCES, LINK_A, HARD_LINK_B].includes(name)) await rm(at(name), { recursive: true, force: true });
  }
});

afterAll(async () => {
  setHost(null);
  await runner?.close();
  await rm(control, { recursive: true, force: true });
  await rm(work, { recursive: true, force: true });
});

/** What the user does: load the marker file, add the videos, narrow the cut to 0.5 s either side. */
async function loadPage(videos: string[], mode: OutputMode): Promise<void> {
  state().reset();
  await importMarkerFile(at(MARKERS));
  for (const path of videos) await addVideoFromPath(path);
  for (const video of state().videos) state().updateVideoClipSettings(video.id, { preSeconds: 0.5, postSeconds: 0.5 });
  state().setOutputMode(mode);
  expect(state()).toMatchObject({ error: null, status: "ready", outputMode: mode });
}

describe("an angle whose video is removed after it was added", () => {
  it("is counted with its failed clips, the first reason shown, the other angle's clips made", async () => {
    const gone = at("侧机位 gone.mkv");
    await copyFile(at(SILENT), gone);
    await loadPage([at(TONE), gone], "clips");
    await rm(gone);

    await startClippingIn(useAppStore);
    // A: three clips. B: two clips cut and failed (its third segment has no length and is skipped).
    expect(state()).toMatchObject({ status: "completed", clipCount: 3, failedCount: 2, mergeFailures: [], error: null });
    expect(state().firstClipFailure).toEqual({ what: "B 机位片段 1", reason: expect.stringContaining(gone) });
    const root = state().outputDir!;
    expect(await tree(root)).toEqual([
      "A_主机位 A",
      "A_主机位 A/0000_射门.mp4",
      "A_主机位 A/0001_进球.mp4",
      "A_主机位 A/0002_射门.mp4",
      "B_侧机位 gone",
    ]);
  });
});

/**
 * A small tmpfs for outputs, mounted where the machine allows it (root, or a container that may
 * mount); null elsewhere, and the tests that need it are skipped.
 */
async function mountSmallDisk(): Promise<string | null> {
  const dir = await mkdtemp(join(tmpdir(), "tessaline-small-disk-"));
  try {
    await run("mount", ["-t", "tmpfs", "-o", "size=24m,mode=0755", "tmpfs", dir]);
    return dir;
  } catch {
    await rm(dir, { recursive: true, force: true });
    return null;
  }
}

/** Writes a file until the disk has no byte left. */
function fillDisk(path: string): void {
  const fd = openSync(path, "w");
  try {
    for (const size of [1 << 20, 4096, 1]) {
      const chunk = Buffer.alloc(size);
      try {
        for (;;) writeSync(fd, chunk);
      } catch (failure) {
        if ((failure as NodeJS.ErrnoException).code !== "ENOSPC") throw failure;
      }
    }
  } finally {
    closeSync(fd);
  }
}

/** The runner, with the disk full while each merge runs (and room again for the clips after it). */
function fullDuringMerges(disk: string): Host {
  return {
    ...runner,
    async invoke(cmd, args) {
      if (cmd !== "ffmpeg_merge") return runner.invoke(cmd, args);
      const filler = join(disk, "filler");
      fillDisk(filler);
      try {
        return await runner.invoke(cmd, args);
      } finally {
        await rm(filler, { force: true });
      }
    },
  };
}

describe("a merge onto a full disk", () => {
  let disk: string | null = null;
  beforeAll(async () => {
    disk = await mountSmallDisk();
  });
  afterEach(async () => {
    if (disk !== null) for (const name of await readdir(disk)) await rm(join(disk, name), { recursive: true, force: true });
  });
  afterAll(async () => {
    if (disk !== null) {
      await run("umount", ["-l", disk]);
      await rm(disk, { recursive: true, force: true });
    }
  });

  it("one video, compilation only: the completion says it was not made and why; the clips stay", async ({ skip }) => {
    if (disk === null) skip("this machine does not allow mounting a tmpfs");
    const video = join(disk!, TONE);
    await copyFile(at(TONE), video);
    await loadPage([video], "merged");
    setHost(fullDuringMerges(disk!));

    await startClippingIn(useAppStore);
    expect(state()).toMatchObject({
      status: "completed",
      clipCount: 3,
      failedCount: 0,
      mergedPath: null,
      firstClipFailure: null,
      error: null,
    });
    expect(state().mergeFailures).toEqual([{ what: "高光合集", reason: expect.stringContaining("No space left on device") }]);
    const files = await tree(join(disk!, "主机位 A_clips"));
    expect(files).toHaveLength(3);
    expect(files.every((file) => /^clip_\d_\d+_(射门|进球)\.mp4$/.test(file))).toBe(true);
  });

  it("per angle, compilations only: each angle's compilation is named as not made; the clips stay", async ({ skip }) => {
    if (disk === null) skip("this machine does not allow mounting a tmpfs");
    const first = join(disk!, TONE);
    await copyFile(at(TONE), first);
    await loadPage([first, at(SILENT)], "merged");
    setHost(fullDuringMerges(disk!));

    await startClippingIn(useAppStore);
    expect(state()).toMatchObject({ status: "completed", clipCount: 5, failedCount: 0, firstClipFailure: null, error: null });
    expect(state().mergeFailures).toEqual([
      { what: "A 机位合集", reason: expect.stringContaining("No space left on device") },
      { what: "B 机位合集", reason: expect.stringContaining("No space left on device") },
    ]);
    const root = state().outputDir!;
    const clips = (await tree(root)).filter((path) => path.endsWith(".mp4"));
    expect(clips).toEqual([
      "A_主机位 A/0000_射门.mp4",
      "A_主机位 A/0001_进球.mp4",
      "A_主机位 A/0002_射门.mp4",
      "B_侧机位 'B'/0000_射门.mp4",
      "B_侧机位 'B'/0001_进球.mp4",
    ]);
  });
});

describe("an interleaved compilation saved as one of its source videos", () => {
  beforeAll(async () => {
    await symlink(at(TONE), at(LINK_A));
    await link(at(SILENT), at(HARD_LINK_B));
  });
  afterAll(async () => {
    await rm(at(LINK_A), { force: true });
    await rm(at(HARD_LINK_B), { force: true });
  });

  it.each([
    ["by its own name", 0],
    ["through a symbolic link", 1],
    ["as a hard link", 2],
    ['with "./" in its path', 3],
  ])("%s is refused before anything is made", async (_how, answer) => {
    const chosen = chosenPaths()[answer]!;
    await loadPage([at(TONE), at(SILENT)], "multi_angle_merged");
    const before = await tree(work);
    await startClippingIn(useAppStore);
    expect(state()).toMatchObject({
      status: "error",
      error: { code: "CLIP_FAILED", message: `选择输出路径失败: 输出文件与源视频是同一个文件: ${chosen}` },
      outputDir: null,
    });
    // No temporary folder, no clip, no compilation.
    expect(await tree(work)).toEqual(before);
    for (const [name, hash] of hashes) expect(await sha256(at(name)), name).toBe(hash);
  });

  it("is refused by the merge too, when a run is handed such a path without the dialog", async () => {
    await loadPage([at(TONE), at(SILENT)], "multi_angle_merged");
    // One clip is enough to reach the merge.
    const whole = state().multiAnglePlan!;
    const plan = { ...whole, segments: whole.segments.slice(0, 1) };
    await expect(runMultiAngleInterleavedPipeline(plan, at(LINK_A), () => {})).rejects.toBe(`输出文件与源视频是同一个文件: ${at(LINK_A)}`);
    expect((await tree(work)).filter((path) => path.startsWith(".tmp_clips_"))).toEqual([]);
    for (const [name, hash] of hashes) expect(await sha256(at(name)), name).toBe(hash);
  });
});

it("leaves the source files byte for byte as they were", async () => {
  for (const [name, hash] of hashes) expect(await sha256(at(name)), name).toBe(hash);
});
