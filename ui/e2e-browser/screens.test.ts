// The page's main screens at the window's default and minimum sizes, with the DOM state that
// each screenshot is meant to show.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { MIN_WINDOW, saveScreenshot, startBrowserSession, WINDOW, type BrowserSession } from "./support/browserSession";
import { recordedCalls, release, type Scenario } from "./support/fakeHost";
import { baseScenario, dropMarker, dropVideos, MAIN_VIDEO, SIDE_VIDEO } from "./support/fixtures";

let session: BrowserSession;
beforeAll(async () => {
  session = await startBrowserSession();
});
afterAll(async () => {
  await session?.close();
});

const text = (page: Page, testId: string) => page.getByTestId(testId).innerText();

/** Whether the whole block lies inside the window, as scrolled by the page itself. */
async function wholeInView(page: Page, testId: string): Promise<boolean> {
  // Let a scroll started by the page settle first.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return page.getByTestId(testId).evaluate((block) => {
    const box = block.getBoundingClientRect();
    // Scrolling goes by whole pixels; the block may sit a fraction of one past them.
    return box.top > -1 && box.bottom < window.innerHeight + 1;
  });
}

/** A single-video run whose third clip is held, so the progress panel stays up. */
function runScenario(): Scenario {
  return baseScenario({
    commands: {
      create_output_dir: { value: "/videos/main-camera_clips" },
      ffmpeg_clip: [{ echo: "outputPath" }, { echo: "outputPath" }, { hold: true }, { echo: "outputPath" }],
      ffmpeg_merge: { echo: "outputPath" },
    },
  });
}

describe.each([
  ["default", WINDOW],
  ["minimum", MIN_WINDOW],
])("screens at the %s window size", (_name, viewport) => {
  it("empty page", async () => {
    const page = await session.open(baseScenario(), viewport);
    await page.getByTestId("ffmpeg-badge").waitFor();
    expect(await page.getByTestId("start-button").innerText()).toBe("请选择视频和打点文件");
    expect(await page.getByTestId("start-button").isDisabled()).toBe(true);
    expect(await page.getByText("选择或拖入视频文件").isVisible()).toBe(true);
    expect(await page.getByText(".tessa / .json / .txt / .csv").isVisible()).toBe(true);
    await saveScreenshot(page, "empty");
    await page.close();
  });

  it("one video with marks", async () => {
    const page = await session.open(baseScenario(), viewport);
    await dropVideos(page, [MAIN_VIDEO]);
    await dropMarker(page);
    expect(await text(page, "preview-summary")).toBe("5 个打点 → 5 个片段");
    expect(await page.getByTestId("segment-table").isVisible()).toBe(true);
    expect(await text(page, "start-button")).toBe("生成片段+合集（5 个片段）");
    expect(await page.getByTestId("start-button").isEnabled()).toBe(true);
    await saveScreenshot(page, "one-video");
    await page.close();
  });

  it("two videos with warnings", async () => {
    const page = await session.open(baseScenario(), viewport);
    await dropVideos(page, [MAIN_VIDEO, SIDE_VIDEO]);
    await dropMarker(page);
    await page.getByTestId("warnings").waitFor();
    const groups = await page
      .locator("[data-testid=warnings] [data-kind]")
      .evaluateAll((nodes) => nodes.map((node) => node.getAttribute("data-kind")));
    expect(groups).toEqual(["spec_mismatch", "silent_audio_padding", "dot_out_of_range", "zero_length_segment"]);
    expect(await page.getByTestId("multi-angle-table").isVisible()).toBe(true);
    expect(await text(page, "start-button")).toBe("生成各机位片段+合集");
    await saveScreenshot(page, "two-videos");
    await page.close();
  });

  it("run in progress, then the completion panel", async () => {
    const page = await session.open(runScenario(), viewport);
    await dropVideos(page, [MAIN_VIDEO]);
    await dropMarker(page);
    await page.getByTestId("start-button").click();
    await page.getByTestId("progress-panel").waitFor();
    await page.getByText("3 / 6").waitFor();
    expect(await page.getByTestId("start-button").count()).toBe(0);
    expect(await page.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("50");
    expect(await page.getByRole("button", { name: "+ 添加视频" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "移除" }).isDisabled()).toBe(true);

    expect(await wholeInView(page, "progress-panel")).toBe(true);
    await saveScreenshot(page, "run-in-progress");

    await release(page, "ffmpeg_clip", { echo: "outputPath" });
    await page.getByTestId("completion-panel").waitFor();
    expect(await text(page, "completion-summary")).toBe("成功生成 5 个片段 + 高光合集");
    expect((await recordedCalls(page, "ffmpeg_merge")).length).toBe(1);
    expect(await wholeInView(page, "completion-panel")).toBe(true);
    await saveScreenshot(page, "completed");
    await page.close();
  });

  it("two videos with warnings: the progress panel, then the completion panel, come into view", async () => {
    const page = await session.open(
      baseScenario({
        commands: {
          create_dir: { echo: "dirPath" },
          ffmpeg_clip_v2: [{ echo: "outputPath" }, { hold: true }, { echo: "outputPath" }],
          ffmpeg_merge: { echo: "outputPath" },
          delete_file: { value: null },
        },
      }),
      viewport,
    );
    await dropVideos(page, [MAIN_VIDEO, SIDE_VIDEO]);
    await dropMarker(page);
    await page.getByTestId("warnings").waitFor();
    await page.getByTestId("start-button").click();
    await page.getByTestId("progress-panel").waitFor();
    await page.waitForFunction(() => (window as unknown as { __fake: { held: unknown[] } }).__fake.held.length === 1);
    expect(await wholeInView(page, "progress-panel")).toBe(true);
    await release(page, "ffmpeg_clip_v2", { echo: "outputPath" });
    await page.getByTestId("completion-panel").waitFor();
    expect(await wholeInView(page, "completion-panel")).toBe(true);
    await saveScreenshot(page, "two-videos-completed");
    await page.close();
  });

  it("FFmpeg missing", async () => {
    const missing = "未找到 FFmpeg。请先安装 FFmpeg 并确保其在系统 PATH 中。\n下载地址: https://ffmpeg.org/download.html";
    const page = await session.open(baseScenario({ commands: { check_ffmpeg: { error: missing } } }), viewport);
    await dropVideos(page, [MAIN_VIDEO]);
    await dropMarker(page);
    expect(await text(page, "error-message")).toBe(missing);
    expect(await page.getByTestId("ffmpeg-badge").count()).toBe(0);
    expect(await text(page, "start-button")).toBe("请先安装 FFmpeg");
    expect(await page.getByTestId("start-button").isDisabled()).toBe(true);
    await saveScreenshot(page, "ffmpeg-missing");
    await page.close();
  });
});
