// Files entering the page: the host's drag-and-drop events, the panels' dialogs, and the
// page's own guard against the web view opening a dropped file.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { CommandName } from "../src/host";
import { startBrowserSession, type BrowserSession } from "./support/browserSession";
import { emitDrag, heldCommands, recordedCalls, release } from "./support/fakeHost";
import { baseScenario, dropMarker, dropVideos, MAIN_VIDEO, markerJson, probe } from "./support/fixtures";

let session: BrowserSession;
beforeAll(async () => {
  session = await startBrowserSession();
});
afterAll(async () => {
  await session?.close();
});

const at = { x: 10, y: 10 };
const zone = (page: Page, name: string) => page.getByRole("region", { name, exact: true });
async function highlights(page: Page): Promise<[string | null, string | null]> {
  return [await zone(page, "视频").getAttribute("data-highlighted"), await zone(page, "打点文件").getAttribute("data-highlighted")];
}

describe("drag and drop", () => {
  it("lights the panel of the first path and takes in every dropped file at once", async () => {
    const page = await session.open(
      baseScenario({
        byPath: {
          ffmpeg_probe: { "/in/a.mp4": { value: probe() }, "/in/b.MOV": { value: probe({ width: 1280, height: 720 }) } },
          read_file_text: { "/in/m.json": { value: markerJson([{ id: 1, recording_time: 5000, action: "进球" }]) } },
        },
      }),
    );
    const paths = ["/in/a.mp4", "/in/b.MOV", "/in/m.json", "/in/notes.pdf"];
    await emitDrag(page, "drag-enter", { paths, position: at });
    expect(await highlights(page)).toEqual(["true", "false"]);
    await emitDrag(page, "drag-over", { position: at });
    expect(await highlights(page)).toEqual(["true", "false"]);
    await emitDrag(page, "drag-drop", { paths, position: at });
    expect(await highlights(page)).toEqual(["false", "false"]);
    await page.getByTestId("video-card").nth(1).waitFor();
    await page.getByTestId("marker-name").waitFor();
    const calls = (await recordedCalls(page)).filter((call) => call.cmd !== "check_ffmpeg");
    // Probes wait for a turn (a few run at once), so the marker file may be read before them.
    expect(calls).toHaveLength(3);
    expect(calls.filter((call) => call.cmd === "ffmpeg_probe")).toEqual([
      { cmd: "ffmpeg_probe", args: { videoPath: "/in/a.mp4" } },
      { cmd: "ffmpeg_probe", args: { videoPath: "/in/b.MOV" } },
    ]);
    expect(calls.filter((call) => call.cmd === "read_file_text")).toEqual([{ cmd: "read_file_text", args: { filePath: "/in/m.json" } }]);
    expect(await page.getByTestId("video-name").allInnerTexts()).toEqual(["a.mp4", "b.MOV"]);
    await page.close();
  });

  it("shows no highlight for another file type and ignores its drop without a message", async () => {
    const page = await session.open(baseScenario());
    await emitDrag(page, "drag-enter", { paths: ["/docs/notes.pdf"], position: at });
    expect(await highlights(page)).toEqual(["false", "false"]);
    await emitDrag(page, "drag-enter", { paths: ["/marks/m.CSV"], position: at });
    expect(await highlights(page)).toEqual(["false", "true"]);
    await emitDrag(page, "drag-leave", null);
    expect(await highlights(page)).toEqual(["false", "false"]);
    await emitDrag(page, "drag-drop", { paths: ["/docs/notes.pdf"], position: at });
    await emitDrag(page, "drag-drop", { paths: [], position: at });
    await emitDrag(page, "drag-drop", null);
    expect((await recordedCalls(page)).map((call) => call.cmd)).toEqual(["check_ffmpeg"]);
    expect(await page.getByRole("alert").count()).toBe(0);
    await page.close();
  });

  it("ignores a drop while a run is going on, though the panel lit up during the drag", async () => {
    const page = await session.open(baseScenario({ commands: { create_output_dir: { hold: true } } }));
    await dropVideos(page, [MAIN_VIDEO]);
    await dropMarker(page);
    await page.getByTestId("start-button").click();
    await page.waitForFunction(() => document.querySelector("[data-testid=start-button]") === null);
    const other = "/marks/other.json";
    await emitDrag(page, "drag-enter", { paths: [other], position: at });
    expect(await highlights(page)).toEqual(["false", "true"]);
    expect(await zone(page, "打点文件").getAttribute("data-disabled")).toBe("true");
    await emitDrag(page, "drag-drop", { paths: [other, MAIN_VIDEO], position: at });
    expect(await highlights(page)).toEqual(["false", "false"]);
    expect(await recordedCalls(page, "read_file_text")).toHaveLength(1);
    expect(await recordedCalls(page, "ffmpeg_probe")).toHaveLength(1);
    expect(await page.getByTestId("marker-name").innerText()).toBe("final.json");
    await page.close();
  });

  it("cancels the web view's own handling of dragover and drop", async () => {
    const page = await session.open(baseScenario());
    const cancelled = await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(["x"], "dropped.mp4", { type: "video/mp4" }));
      return ["dragover", "drop"].map((type) => {
        const event = new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true });
        document.querySelector("main")!.dispatchEvent(event);
        return event.defaultPrevented;
      });
    });
    expect(cancelled).toEqual([true, true]);
    await page.close();
  });
});

describe("the panels' dialogs", () => {
  it("do nothing when cancelled, and probe or import whatever was picked", async () => {
    const page = await session.open(
      baseScenario({
        commands: { pick_video_file: [{ value: null }, { value: "/videos/clip.xyz" }], pick_marker_file: { value: "/marks/list.dat" } },
        byPath: {
          ffmpeg_probe: { "/videos/clip.xyz": { value: probe() } },
          read_file_text: { "/marks/list.dat": { value: "5 射门\n12 进球" } },
        },
      }),
    );
    await page.getByRole("button", { name: /选择或拖入视频文件/ }).click();
    await page.waitForFunction(() => (window as unknown as { __fake: { calls: unknown[] } }).__fake.calls.length >= 2);
    expect(await page.getByTestId("video-card").count()).toBe(0);
    expect(await page.getByRole("alert").count()).toBe(0);
    await page.getByRole("button", { name: /选择或拖入视频文件/ }).click();
    await page.getByTestId("video-card").waitFor();
    await page.getByRole("button", { name: /选择或拖入打点文件/ }).click();
    await page.getByTestId("marker-name").waitFor();
    expect(await page.getByRole("region", { name: "打点文件" }).innerText()).toContain("2 个打点 · 导入训练");
    expect(await recordedCalls(page, "ffmpeg_probe")).toEqual([{ cmd: "ffmpeg_probe", args: { videoPath: "/videos/clip.xyz" } }]);
    await page.close();
  });

  it("show a failed probe behind its prefix and block the start until the banner is closed", async () => {
    const missing = "/videos/gone.mp4";
    const page = await session.open(
      baseScenario({
        commands: { pick_video_file: { value: missing }, pick_marker_file: { error: "打开文件对话框失败: no display" } },
        byPath: { ffmpeg_probe: { [missing]: { error: `视频文件不存在: ${missing}` } } },
      }),
    );
    await dropVideos(page, [MAIN_VIDEO]);
    await dropMarker(page);
    expect(await page.getByTestId("start-button").isEnabled()).toBe(true);
    await page.getByRole("button", { name: "+ 添加视频" }).click();
    await page.getByRole("alert").waitFor();
    expect(await page.getByTestId("error-message").innerText()).toBe(`视频加载失败: 视频文件不存在: ${missing}`);
    expect(await page.getByTestId("video-card").count()).toBe(1);
    expect(await page.getByTestId("start-button").isDisabled()).toBe(true);
    await page.getByRole("button", { name: "关闭" }).click();
    expect(await page.getByRole("alert").count()).toBe(0);
    expect(await page.getByTestId("start-button").isEnabled()).toBe(true);
    await page.getByRole("button", { name: /点击或拖入更换/ }).click();
    await page.getByRole("alert").waitFor();
    expect(await page.getByTestId("error-message").innerText()).toBe("打点文件解析失败: 打开文件对话框失败: no display");
    await page.close();
  });

  it("take in a probe that completes during a run only when the run has ended", async () => {
    const page = await session.open(
      baseScenario({
        commands: { pick_video_file: { value: "/videos/late.mp4" }, create_output_dir: { hold: true } },
        byPath: { ffmpeg_probe: { "/videos/late.mp4": { hold: true } } },
      }),
    );
    await dropVideos(page, [MAIN_VIDEO]);
    await dropMarker(page);
    await page.getByRole("button", { name: "+ 添加视频" }).click();
    await page.getByTestId("start-button").click();
    expect(await heldCommands(page)).toEqual(["ffmpeg_probe", "create_output_dir"]);
    await release(page, "ffmpeg_probe", { value: probe() });
    await page.waitForTimeout(200);
    expect(await page.getByTestId("video-card").count()).toBe(1);
    expect(await page.getByTestId("start-button").count()).toBe(0);
    await release(page, "create_output_dir", { error: "创建目录失败: Permission denied (os error 13)" });
    await page.getByTestId("video-card").nth(1).waitFor();
    expect(await page.getByTestId("error-message").innerText()).toBe("剪辑失败: 创建目录失败: Permission denied (os error 13)");
    await page.close();
  });
});

describe("the panels' click areas", () => {
  /** Points 5 px inside each corner of the panel's dashed frame. */
  async function pointsInsideFrame(page: Page, name: string): Promise<Array<{ x: number; y: number }>> {
    const box = (await zone(page, name).boundingBox())!;
    const [left, top, right, bottom] = [box.x + 5, box.y + 5, box.x + box.width - 5, box.y + box.height - 5];
    return [
      { x: left, y: top },
      { x: right, y: top },
      { x: left, y: bottom },
      { x: right, y: bottom },
    ];
  }

  it("reach the frame: a click 5 px inside it opens the panel's dialog, empty or loaded", async () => {
    const page = await session.open(baseScenario({ commands: { pick_video_file: { value: null }, pick_marker_file: { value: null } } }));
    const clicksOpen = async (name: string, cmd: CommandName) => {
      for (const point of await pointsInsideFrame(page, name)) {
        const before = (await recordedCalls(page, cmd)).length;
        await page.mouse.click(point.x, point.y);
        await page.waitForFunction(
          ([c, n]) =>
            (window as unknown as { __fake: { calls: Array<{ cmd: string }> } }).__fake.calls.filter((x) => x.cmd === c).length > n,
          [cmd, before] as const,
          { timeout: 2_000 },
        );
      }
    };
    await clicksOpen("视频", "pick_video_file");
    await clicksOpen("打点文件", "pick_marker_file");
    await dropMarker(page);
    await clicksOpen("打点文件", "pick_marker_file");
    expect(await recordedCalls(page, "pick_video_file")).toHaveLength(4);
    expect(await recordedCalls(page, "pick_marker_file")).toHaveLength(8);
    await page.close();
  });
});

describe("texts from files and paths", () => {
  it("are shown as text, never as markup", async () => {
    const hostile = '<img src=x onerror="window.__pwned=1">';
    const videoName = '<img src=x onerror="window.__pwned=2"><b>bold';
    const markerName = '<svg onload="window.__pwned=3"><i>x';
    const videoPath = `/videos/${videoName}.mp4`;
    const markerPath = `/marks/${markerName}.json`;
    const page = await session.open(
      baseScenario({
        byPath: {
          ffmpeg_probe: { [videoPath]: { value: probe({ vCodec: "<u>h264</u>" }) } },
          read_file_text: { [markerPath]: { value: markerJson([{ id: 1, recording_time: 5000, action: hostile }], "<s>sport</s>") } },
        },
      }),
    );
    await dropVideos(page, [videoPath]);
    await emitDrag(page, "drag-drop", { paths: [markerPath], position: at });
    await page.getByTestId("segment-table").waitFor();
    expect(await page.getByTestId("video-name").innerText()).toBe(`${videoName}.mp4`);
    expect(await page.getByTestId("marker-name").innerText()).toBe(`${markerName}.json`);
    expect(await page.getByTestId("segment-table").innerText()).toContain(hostile);
    expect(await page.locator("main img, main svg, main b, main i, main u, main s").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    await page.close();
  });
});
