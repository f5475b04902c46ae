// What the completion says about a run that went partly wrong: failed clips of an angle, a
// compilation that was not made, and the reason of the first failure.
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { saveScreenshot, startBrowserSession, type BrowserSession } from "./support/browserSession";
import { recordedCalls, type Scenario } from "./support/fakeHost";
import { baseScenario, dropMarker, dropVideos, MAIN_VIDEO, SIDE_VIDEO } from "./support/fixtures";
import { missingSourceFailure } from "../src/testing/ffmpegLogs";

let session: BrowserSession;
beforeAll(async () => {
  session = await startBrowserSession();
});
afterAll(async () => {
  await session?.close();
});

const FULL_DISK = [
  "FFmpeg 合并失败: [mp4 @ 0x55d0c8a4c2c0] Error writing trailer of highlight_merged.mp4",
  "[out#0/mp4 @ 0x55d0c8a4b9c0] Error closing file: No space left on device",
  "Conversion failed!",
].join("\n");
const GONE = `视频文件不存在: ${SIDE_VIDEO}`;

async function runToCompletion(scenario: Scenario, videos: string[], mode: string): Promise<Page> {
  const page = await session.open(scenario);
  await dropVideos(page, videos);
  await dropMarker(page);
  await page.getByRole("group", { name: "输出方式" }).getByRole("button", { name: mode, exact: true }).click();
  await page.getByTestId("start-button").click();
  await page.getByTestId("completion-panel").waitFor();
  return page;
}

const colorOf = (locator: Locator) => locator.evaluate((element) => getComputedStyle(element).color);

/** A problem line: its text, its hover text, whether it fits on one line, and its colour. */
async function problemLine(line: Locator) {
  const summary = line.locator("summary");
  return {
    text: await summary.innerText(),
    title: await summary.getAttribute("title"),
    oneLine: await summary.evaluate(
      (element) => element.getBoundingClientRect().height < 2 * parseFloat(getComputedStyle(element).lineHeight),
    ),
    color: await colorOf(line),
  };
}

describe("completion after a run that went partly wrong", () => {
  it("per angle: counts the clips of an angle whose video is gone and names the first reason", async () => {
    const page = await runToCompletion(
      baseScenario({
        commands: { create_dir: { echo: "dirPath" }, ffmpeg_clip_v2: { echo: "outputPath" } },
        byPath: { ffmpeg_clip_v2: { [SIDE_VIDEO]: { error: GONE } } },
      }),
      [MAIN_VIDEO, SIDE_VIDEO],
      "仅片段",
    );
    // The side angle's two marks within its 20 s fail; the main angle's five clips are made.
    expect(await page.getByTestId("completion-summary").innerText()).toBe("成功生成 5 个片段，2 个失败");
    const warning = await colorOf(page.getByTestId("completion-summary").locator("span"));
    expect(await problemLine(page.getByTestId("clip-failure"))).toEqual({
      text: `B 机位片段 1 剪辑失败: ${GONE}`,
      title: GONE,
      oneLine: true,
      color: warning,
    });
    expect(await page.getByTestId("merge-failure").count()).toBe(0);
    await saveScreenshot(page, "completion-angle-clips-failed");
    await page.close();
  });

  it("per angle: a clip's line shows the cause that FFmpeg's log ends with, the whole log on hover", async () => {
    const log = missingSourceFailure(SIDE_VIDEO);
    const page = await runToCompletion(
      baseScenario({
        commands: { create_dir: { echo: "dirPath" }, ffmpeg_clip_v2: { echo: "outputPath" } },
        byPath: { ffmpeg_clip_v2: { [SIDE_VIDEO]: { error: log } } },
      }),
      [MAIN_VIDEO, SIDE_VIDEO],
      "仅片段",
    );
    const line = page.getByTestId("clip-failure");
    expect(await problemLine(line)).toMatchObject({
      text: `B 机位片段 1 剪辑失败: FFmpeg 剪辑失败: ${SIDE_VIDEO}: No such file or directory`,
      title: log,
      oneLine: true,
    });
    await line.locator("summary").click();
    expect(await line.locator("pre").textContent()).toBe(log);
    await saveScreenshot(page, "completion-clip-failed-ffmpeg-log");
    await page.close();
  });

  it("one video, compilation only: says the compilation was not made and why, and keeps the clips", async () => {
    const page = await runToCompletion(
      baseScenario({
        commands: {
          create_output_dir: { value: "/videos/main-camera_clips" },
          ffmpeg_clip: { echo: "outputPath" },
          ffmpeg_merge: { error: FULL_DISK },
          delete_file: { value: null },
        },
      }),
      [MAIN_VIDEO],
      "仅合集",
    );
    expect(await page.getByTestId("completion-summary").innerText()).toBe("成功生成 5 个片段");
    const line = page.getByTestId("merge-failure");
    const shown = await problemLine(line);
    expect(shown).toMatchObject({ title: FULL_DISK, oneLine: true });
    expect(shown.text).toBe(`高光合集未生成，已保留独立片段: ${FULL_DISK.replaceAll("\n", " ")}`);
    // The yellow of the panel's warnings (yellow 400), as the failed count would show it.
    expect(shown.color).toBe(
      await page.evaluate(() => {
        const probe = document.createElement("span");
        probe.className = "text-yellow-400";
        document.body.append(probe);
        const color = getComputedStyle(probe).color;
        probe.remove();
        return color;
      }),
    );
    expect(await recordedCalls(page, "delete_file")).toEqual([]);
    await saveScreenshot(page, "completion-merge-failed");

    // Opened, it shows the whole text, line by line.
    await line.locator("summary").click();
    expect(await line.locator("pre").innerText()).toBe(FULL_DISK);
    await saveScreenshot(page, "completion-merge-failed-opened");
    await page.close();
  });

  it("per angle, compilations only, on a full disk: each angle's compilation is named", async () => {
    const page = await runToCompletion(
      baseScenario({
        commands: { create_dir: { echo: "dirPath" }, ffmpeg_clip_v2: { echo: "outputPath" }, ffmpeg_merge: { error: FULL_DISK } },
      }),
      [MAIN_VIDEO, SIDE_VIDEO],
      "仅合集",
    );
    expect(await page.getByTestId("completion-summary").innerText()).toBe("成功生成 7 个片段");
    const lines = await page.getByTestId("merge-failure").locator("summary").allInnerTexts();
    expect(lines.map((text) => text.slice(0, text.indexOf(": ")))).toEqual([
      "A 机位合集未生成，已保留独立片段",
      "B 机位合集未生成，已保留独立片段",
    ]);
    expect(await recordedCalls(page, "delete_file")).toEqual([]);
    await saveScreenshot(page, "completion-angle-merges-failed");
    await page.close();
  });
});
