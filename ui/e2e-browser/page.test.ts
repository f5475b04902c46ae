// The page's blocks around a run: the output modes, the start button and its guard, the
// banner, and the completion panel.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowserSession, type BrowserSession } from "./support/browserSession";
import { heldCommands, recordedCalls, release, type Scenario } from "./support/fakeHost";
import { baseScenario, dropMarker, dropVideos, MAIN_VIDEO, markerJson, MARKER_FILE, SIDE_VIDEO, VERSION } from "./support/fixtures";

let session: BrowserSession;
beforeAll(async () => {
  session = await startBrowserSession();
});
afterAll(async () => {
  await session?.close();
});

const startButton = (page: Page) => page.getByTestId("start-button");
const modeButtons = (page: Page) => page.getByRole("group", { name: "输出方式" }).getByRole("button");
async function modes(page: Page): Promise<Array<[string, boolean]>> {
  return modeButtons(page).evaluateAll((buttons) =>
    buttons.map((b) => [(b as HTMLElement).innerText, b.getAttribute("aria-pressed") === "true"] as [string, boolean]),
  );
}

async function loadedPage(scenario: Scenario, videos = [MAIN_VIDEO]): Promise<Page> {
  const page = await session.open(scenario);
  await dropVideos(page, videos);
  await dropMarker(page);
  return page;
}

describe("start button and output modes", () => {
  it("asks for FFmpeg until the check has answered, whatever is loaded", async () => {
    const page = await loadedPage(baseScenario({ commands: { check_ffmpeg: { hold: true } } }));
    expect(await startButton(page).innerText()).toBe("请先安装 FFmpeg");
    expect(await startButton(page).isDisabled()).toBe(true);
    expect(await page.getByTestId("ffmpeg-badge").count()).toBe(0);
    await release(page, "check_ffmpeg", { value: VERSION });
    await page.getByTestId("ffmpeg-badge").waitFor();
    expect(await page.getByTestId("ffmpeg-badge").getAttribute("title")).toBe(VERSION);
    expect(await startButton(page).innerText()).toBe("生成片段+合集（5 个片段）");
    expect(await startButton(page).isEnabled()).toBe(true);
    await page.close();
  });

  it("offers only separate clips for a single segment and leaves the stored mode unselected", async () => {
    const single = markerJson([{ id: 1, recording_time: 20_000, action: "进球" }]);
    const page = await loadedPage(baseScenario({ byPath: { read_file_text: { [MARKER_FILE]: { value: single } } } }));
    expect(await modes(page)).toEqual([["仅片段", false]]);
    expect(await modeButtons(page).first().getAttribute("title")).toBe("输出独立剪辑片段");
    expect(await startButton(page).innerText()).toBe("生成片段+合集（1 个片段）");
    await modeButtons(page).first().click();
    expect(await modes(page)).toEqual([["仅片段", true]]);
    expect(await startButton(page).innerText()).toBe("生成 1 个片段");
    await page.close();
  });

  it("counts the interleaved list for the multi-angle compilation", async () => {
    const page = await loadedPage(baseScenario(), [MAIN_VIDEO, SIDE_VIDEO]);
    expect(await modes(page)).toEqual([
      ["仅片段", false],
      ["仅合集", false],
      ["片段+合集", true],
      ["多视角合集", false],
    ]);
    expect(await page.getByTestId("preview-summary").innerText()).toBe("5 个打点 → 各机位共 10 个片段");
    await modeButtons(page).filter({ hasText: "多视角合集" }).click();
    // A1 B1 A2 B2, then A alone where the side angle has ended.
    expect(await page.getByTestId("preview-summary").innerText()).toBe("5 个打点 → 7 个合集片段（交错）");
    expect(await startButton(page).innerText()).toBe("生成多视角合集（7 个片段）");
    await modeButtons(page).filter({ hasText: "仅合集" }).click();
    expect(await startButton(page).innerText()).toBe("生成各机位合集");
    await page.close();
  });

  it("ignores a second press while the save dialog is open, and a cancelled dialog changes nothing", async () => {
    const page = await loadedPage(baseScenario({ commands: { pick_save_path: { hold: true } } }), [MAIN_VIDEO, SIDE_VIDEO]);
    await modeButtons(page).filter({ hasText: "多视角合集" }).click();
    await startButton(page).click();
    await page.waitForFunction(() => (document.querySelector("[data-testid=start-button]") as HTMLButtonElement).disabled);
    await startButton(page).click({ force: true });
    await page.waitForTimeout(100);
    expect(await heldCommands(page)).toEqual(["pick_save_path"]);
    const [dialog] = await recordedCalls(page, "pick_save_path");
    expect(dialog!.args.defaultDir).toBe("/videos");
    expect(dialog!.args.defaultFileName).toMatch(/^main-camera_multiangle_\d{8}_\d{6}\.mp4$/);
    await release(page, "pick_save_path", { value: null });
    await page.waitForFunction(() => !(document.querySelector("[data-testid=start-button]") as HTMLButtonElement).disabled);
    expect(await startButton(page).innerText()).toBe("生成多视角合集（7 个片段）");
    expect(await page.getByRole("alert").count()).toBe(0);
    expect(await recordedCalls(page, "create_dir")).toHaveLength(0);
    await page.close();
  });
});

describe("after a run", () => {
  it("reports clips, the compilation and the failures, opens the folder, and starts over", async () => {
    const failed = { error: "剪辑失败: exit status 1" };
    const page = await loadedPage(
      baseScenario({
        commands: {
          create_output_dir: { value: "/videos/main-camera_clips" },
          ffmpeg_clip: [{ echo: "outputPath" }, failed, { echo: "outputPath" }, failed, { echo: "outputPath" }],
          ffmpeg_merge: { echo: "outputPath" },
          open_in_file_manager: { error: "打开目录失败: no file manager" },
        },
      }),
    );
    await modeButtons(page).filter({ hasText: "仅片段" }).click();
    await modeButtons(page).filter({ hasText: "片段+合集" }).click();
    await startButton(page).click();
    await page.getByTestId("completion-panel").waitFor();
    expect(await page.getByTestId("completion-summary").innerText()).toBe("成功生成 3 个片段 + 高光合集，2 个失败");
    expect(await startButton(page).count()).toBe(0);

    const consoleLines: string[] = [];
    page.on("console", (message) => consoleLines.push(message.text()));
    await page.getByRole("button", { name: "打开输出目录" }).click();
    await page.waitForFunction(() =>
      (window as unknown as { __fake: { calls: Array<{ cmd: string }> } }).__fake.calls.some((c) => c.cmd === "open_in_file_manager"),
    );
    expect(await recordedCalls(page, "open_in_file_manager")).toEqual([
      { cmd: "open_in_file_manager", args: { dirPath: "/videos/main-camera_clips" } },
    ]);
    await page.waitForTimeout(100);
    expect(consoleLines.some((line) => line.startsWith("打开目录失败:"))).toBe(true);
    expect(await page.getByTestId("completion-panel").isVisible()).toBe(true);
    expect(await page.getByRole("alert").count()).toBe(0);

    await page.getByRole("button", { name: "继续剪辑" }).click();
    expect(await page.getByTestId("video-card").count()).toBe(0);
    expect(await page.getByTestId("completion-panel").count()).toBe(0);
    expect(await page.getByText("选择或拖入打点文件").isVisible()).toBe(true);
    expect(await startButton(page).innerText()).toBe("请选择视频和打点文件");
    await dropVideos(page, [MAIN_VIDEO]);
    await dropMarker(page);
    expect(await modes(page)).toContainEqual(["片段+合集", true]);
    await page.close();
  });

  it("shows a failed run in the banner; closing it brings the start button back", async () => {
    const page = await loadedPage(
      baseScenario({ commands: { create_output_dir: { error: "创建目录失败: Read-only file system (os error 30)" } } }),
    );
    await page.setViewportSize({ width: 640, height: 400 });
    await startButton(page).click();
    await page.getByRole("alert").waitFor();
    // The banner sits above the panels, out of sight from the start button:
    // it must be brought into view, or the failure looks like nothing.
    const seen = await page.getByRole("alert").evaluate((banner) => {
      const box = banner.getBoundingClientRect();
      return { pageTaller: document.documentElement.scrollHeight > innerHeight, inView: box.top >= 0 && box.bottom <= innerHeight };
    });
    expect(seen).toEqual({ pageTaller: true, inView: true });
    expect(await page.getByTestId("error-message").innerText()).toBe("剪辑失败: 创建目录失败: Read-only file system (os error 30)");
    expect(await startButton(page).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "关闭" }).click();
    expect(await startButton(page).isEnabled()).toBe(true);
    await page.close();
  });
});

describe("a page loaded afresh after its web process died", () => {
  it("says that a run was cut off when calls were left unanswered, and goes on as a fresh page", async () => {
    const page = await session.open({ ...baseScenario(), cutOff: true });
    const banner = page.getByRole("alert");
    expect(await banner.getByTestId("error-message").innerText()).toBe(
      "页面已重新加载：显示页面的进程意外退出，进行中的剪辑被中断。已生成的片段仍保留在输出目录中，合集可能未生成。",
    );
    await page.getByTestId("ffmpeg-badge").waitFor();
    await banner.getByRole("button", { name: "关闭" }).click();
    expect(await banner.count()).toBe(0);
    await dropVideos(page, [MAIN_VIDEO]);
    await dropMarker(page);
    expect(await startButton(page).isDisabled()).toBe(false);
    await page.close();
  });

  it("says nothing when nothing was cut off", async () => {
    const page = await session.open({ ...baseScenario(), cutOff: false });
    await page.getByTestId("ffmpeg-badge").waitFor();
    expect(await page.getByRole("alert").count()).toBe(0);
    await page.close();
  });
});
