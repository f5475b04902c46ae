// Hundreds of videos dropped at once under the common limit of 1,024 open files: the page's
// intake and the real runner with real ffprobe.
import { copyFile, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeAll, afterAll, describe, expect, it } from "vitest";
import { setHost } from "../src/host";
import { takeInDrop } from "../src/intake";
import { useAppStore } from "../src/store";
import { startInvokeHost, type InvokeHost } from "./invokeHost";
import { makeSilentVideo } from "./media";

const DROPPED = 700;
const state = () => useAppStore.getState();

let work: string;
let host: InvokeHost | null = null;

beforeAll(async () => {
  work = await mkdtemp(join(tmpdir(), "tessaline e2e 多文件-"));
  await makeSilentVideo(join(work, "source.mkv"), 1);
}, 60_000);

afterEach(async () => {
  setHost(null);
  await host?.close();
  host = null;
});

afterAll(async () => {
  await rm(work, { recursive: true, force: true });
});

/** The runner's soft and hard limits on open files, as the system shows them. */
async function openFileLimits(pid: number): Promise<[string, string]> {
  const limits = await readFile(`/proc/${pid}/limits`, "utf8");
  const line = limits.split("\n").find((row) => row.startsWith("Max open files"));
  const [soft, hard] = line!.replace("Max open files", "").trim().split(/\s+/);
  return [soft!, hard!];
}

describe("a drop of 700 videos with the open-file limit at 1,024", () => {
  it("gives every file its card or its own error", async () => {
    // Every tenth file is no video: its probe fails for its own reason.
    const paths: string[] = [];
    for (let i = 0; i < DROPPED; i += 1) {
      const path = join(work, `第 ${i} 段.${i % 10 === 7 ? "mp4" : "mkv"}`);
      if (i % 10 === 7) await writeFile(path, "not a video\n");
      else await copyFile(join(work, "source.mkv"), path);
      paths.push(path);
    }
    // Soft and hard alike: raising the soft limit gains nothing, the page's bound does the work.
    host = startInvokeHost({ openFiles: { soft: 1024, hard: 1024 } });
    setHost(host);
    state().reset();
    const errors: string[] = [];
    const unsubscribe = useAppStore.subscribe((now, before) => {
      if (now.error !== before.error && now.error !== null) errors.push(now.error.message);
    });
    try {
      takeInDrop(paths);
      const deadline = Date.now() + 540_000;
      while (state().videos.length + errors.length < DROPPED && Date.now() < deadline) {
        await new Promise((wake) => setTimeout(wake, 100));
      }
    } finally {
      unsubscribe();
    }

    expect(errors.filter((text) => text.includes("Too many open files"))).toEqual([]);
    const carded = state()
      .videos.map((video) => video.path)
      .sort();
    expect(carded).toEqual(paths.filter((path) => path.endsWith(".mkv")).sort());
    const failed = paths.filter((path) => path.endsWith(".mp4"));
    expect(errors).toHaveLength(failed.length);
    for (const path of failed) {
      expect(errors.filter((text) => text.startsWith("视频加载失败: ") && text.includes(path))).toHaveLength(1);
    }
  }, 600_000);

  it("runs with its soft limit raised to the hard one", async () => {
    host = startInvokeHost({ openFiles: { soft: 1024, hard: 4096 } });
    // A first answer: the runner is past its start.
    await expect(host.invoke("check_ffmpeg", {})).resolves.toMatch(/^ffmpeg version /);
    expect(await openFileLimits(host.pid)).toEqual(["4096", "4096"]);
  });
});
