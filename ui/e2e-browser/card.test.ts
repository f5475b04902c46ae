// The video card and its selection chips, driven through the page as a user would.
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { saveScreenshot, startBrowserSession, type BrowserSession } from "./support/browserSession";
import { emitDrag } from "./support/fakeHost";
import { baseScenario, dropMarker, dropVideos, MAIN_VIDEO, markerJson, MARKER_FILE, SIDE_VIDEO } from "./support/fixtures";

let session: BrowserSession;
beforeAll(async () => {
  session = await startBrowserSession();
});
afterAll(async () => {
  await session?.close();
});

const cards = (page: Page) => page.getByTestId("video-card");
const card = (page: Page, index: number) => cards(page).nth(index);
/** Rows of the single-video preview as their visible texts, one array per row. */
async function previewRanges(page: Page): Promise<string[]> {
  return page
    .locator("[data-testid=segment-row]")
    .evaluateAll((rows) => rows.map((row) => (row.firstElementChild!.children[3] as HTMLElement).innerText));
}
async function chipTexts(group: Locator): Promise<Array<[string, boolean]>> {
  return group
    .locator("button")
    .evaluateAll((buttons) =>
      buttons.map((b) => [(b as HTMLElement).innerText, b.getAttribute("aria-pressed") === "true"] as [string, boolean]),
    );
}

async function oneVideoPage(): Promise<Page> {
  const page = await session.open(baseScenario());
  await dropVideos(page, [MAIN_VIDEO]);
  await dropMarker(page);
  return page;
}

describe("seconds before and after a mark", () => {
  /** Whether the input is drawn as marked: its border in the red of the page's warnings (red 500). */
  async function marked(input: Locator): Promise<{ invalid: string | null; red: boolean; title: string | null }> {
    const red = await input.evaluate((element) => {
      const probe = document.createElement("span");
      probe.className = "border border-red-500";
      document.body.append(probe);
      const expected = getComputedStyle(probe).borderTopColor;
      probe.remove();
      return getComputedStyle(element).borderTopColor === expected;
    });
    return { invalid: await input.getAttribute("aria-invalid"), red, title: await input.getAttribute("title") };
  }
  const UNMARKED = { invalid: "false", red: false, title: null };

  it("stores 7 after the first key; 75 is marked while typed and gives way to 7 when the focus leaves", async () => {
    const page = await oneVideoPage();
    const before = page.getByLabel("前", { exact: true });
    await before.fill("");
    await before.pressSequentially("7");
    expect((await previewRanges(page))[1]).toBe("00:08.0-00:17.0");
    expect(await marked(before)).toEqual(UNMARKED);
    await before.pressSequentially("5");
    expect(await before.inputValue()).toBe("75");
    expect(await marked(before)).toEqual({ invalid: "true", red: true, title: "请输入 0 到 60 之间的秒数；计划仍按 7 秒剪辑" });
    await saveScreenshot(page, "seconds-marked");
    await before.blur();
    expect(await before.inputValue()).toBe("7");
    expect(await marked(before)).toEqual(UNMARKED);
    expect((await previewRanges(page))[1]).toBe("00:08.0-00:17.0");
    await page.close();
  });

  it.each([
    // Mark 2 at 15 s: "9" and "60" are stored on the way, the whole text never; "-1" stores nothing.
    ["90", "9", "00:06.5-00:17.0"],
    ["-1", "10", "00:06.0-00:17.0"],
    ["60.5", "60", "00:03.5-00:08.5"],
  ])("marks %j while it is typed and shows %j, the value the plan uses, when the focus leaves", async (typed, used, range) => {
    const page = await oneVideoPage();
    const before = page.getByLabel("前", { exact: true });
    await before.fill("");
    await before.pressSequentially(typed);
    expect(await before.inputValue()).toBe(typed);
    expect(await marked(before)).toMatchObject({ invalid: "true", red: true, title: `请输入 0 到 60 之间的秒数；计划仍按 ${used} 秒剪辑` });
    await before.blur();
    expect(await before.inputValue()).toBe(used);
    expect(await marked(before)).toEqual(UNMARKED);
    expect((await previewRanges(page))[1]).toBe(range);
    await page.close();
  });

  it("stores 1 on the way to an empty text and shows it again on blur", async () => {
    const page = await oneVideoPage();
    const before = page.getByLabel("前", { exact: true });
    await before.click();
    await before.press("End");
    await before.press("Backspace");
    expect(await before.inputValue()).toBe("1");
    expect((await previewRanges(page))[1]).toBe("00:14.0-00:17.0");
    await before.press("Backspace");
    expect(await before.inputValue()).toBe("");
    expect((await previewRanges(page))[1]).toBe("00:14.0-00:17.0");
    await before.blur();
    expect(await before.inputValue()).toBe("1");
    await page.close();
  });

  it.each([
    // Mark 2 at 15 s: 7 s before it clear the first segment; 10 s before it overlap and split.
    ["07", "7", "00:08.0-00:17.0"],
    ["1e1", "10", "00:06.0-00:17.0"],
  ])("keeps %j as typed while focused and shows the stored value as %j once the focus leaves", async (typed, shown, range) => {
    const page = await oneVideoPage();
    const before = page.getByLabel("前", { exact: true });
    await before.fill("");
    await before.pressSequentially(typed);
    expect(await before.inputValue()).toBe(typed);
    await before.blur();
    expect(await before.inputValue()).toBe(shown);
    expect((await previewRanges(page))[1]).toBe(range);
    await page.close();
  });

  it("stores a fraction typed key by key and recomputes the plan", async () => {
    const page = await oneVideoPage();
    const after = page.getByLabel("后", { exact: true });
    await after.fill("");
    await after.pressSequentially("2.5");
    expect(await after.inputValue()).toBe("2.5");
    expect((await previewRanges(page))[1]).toBe("00:06.2-00:17.5");
    await page.close();
  });
});

describe("filter rows and chips", () => {
  it("are not offered for a file with one action from one device", async () => {
    const marks = [
      { id: 1, recording_time: 5000, action: "射门", device_type: "ring", endpoint_id: "r" },
      { id: 2, recording_time: 25000, action: "射门", device_type: "ring", endpoint_id: "r" },
    ];
    const page = await session.open(baseScenario({ byPath: { read_file_text: { [MARKER_FILE]: { value: markerJson(marks) } } } }));
    await dropVideos(page, [MAIN_VIDEO]);
    await dropMarker(page);
    await page.getByTestId("segment-table").waitFor();
    expect(await page.getByText("动作筛选").count()).toBe(0);
    expect(await page.getByText("设备筛选").count()).toBe(0);
    await page.close();
  });

  it("label devices by kind, number unnamed rings, and count against the other selection", async () => {
    const page = await oneVideoPage();
    await page.getByRole("button", { name: /设备筛选/ }).click();
    const devices = page.getByRole("group", { name: "设备筛选" });
    expect(await chipTexts(devices)).toEqual([
      ["全部 (5)", true],
      ["🎽 手环 (1)", true],
      ["⚪ 指环 1 (2)", true],
      ["⚪ 指环 2 (1)", true],
      ["🎮 其他 (1)", true],
    ]);
    // Down to the first ring: every other device off.
    for (const name of ["🎽 手环 (1)", "⚪ 指环 2 (1)", "🎮 其他 (1)"]) await devices.getByRole("button", { name }).click();
    expect(await page.getByRole("button", { name: /设备筛选/ }).innerText()).toContain("已选 1/4");
    await page.getByRole("button", { name: /动作筛选/ }).click();
    const actions = page.getByRole("group", { name: "动作筛选" });
    expect(await chipTexts(actions)).toEqual([
      ["全部 (2)", true],
      ["传球 (0)", true],
      ["射门 (2)", true],
      ["犯规 (0)", true],
      ["进球 (0)", true],
    ]);
    expect(await page.getByTestId("preview-summary").innerText()).toBe("5 个打点 → 2 个片段");
    await saveScreenshot(page, "card-chips");
    await page.close();
  });

  it("toggle an action off and select everything again", async () => {
    const page = await oneVideoPage();
    const toggle = page.getByRole("button", { name: /动作筛选/ });
    await toggle.click();
    expect(await toggle.getAttribute("aria-expanded")).toBe("true");
    const actions = page.getByRole("group", { name: "动作筛选" });
    await actions.getByRole("button", { name: "射门 (2)" }).click();
    expect(await toggle.innerText()).toContain("已选 3/4");
    expect(await actions.getByRole("button", { name: "射门 (2)" }).getAttribute("aria-pressed")).toBe("false");
    expect(await actions.getByRole("button", { name: "全部 (5)" }).getAttribute("aria-pressed")).toBe("false");
    expect(await page.getByTestId("preview-summary").innerText()).toBe("5 个打点 → 3 个片段");
    await actions.getByRole("button", { name: "全部 (5)" }).click();
    expect(await toggle.innerText()).toContain("已选 4/4");
    expect(await page.getByTestId("preview-summary").innerText()).toBe("5 个打点 → 5 个片段");
    await toggle.click();
    expect(await actions.count()).toBe(0);
    await page.close();
  });
});

describe("card head", () => {
  it("turns the first badge blue once a second video arrives, and flags the rotated one", async () => {
    const page = await session.open(baseScenario());
    await dropVideos(page, [MAIN_VIDEO]);
    const firstBadge = card(page, 0).getByTestId("format-badge");
    expect(await firstBadge.innerText()).toBe("1920×1080·29.97fps·h264");
    expect(await firstBadge.getAttribute("title")).toBe("与基准一致");
    await dropVideos(page, [SIDE_VIDEO]);
    expect(await firstBadge.innerText()).toBe("基准 · 1920×1080·29.97fps·h264");
    expect(await firstBadge.getAttribute("title")).toBe("基准规格（合集统一目标）");
    const secondBadge = card(page, 1).getByTestId("format-badge");
    expect(await secondBadge.innerText()).toBe("⚠ 1280×720·25fps·hevc");
    expect(await secondBadge.getAttribute("title")).toMatch(/^规格不一致：分辨率 1280×720 ≠ 1920×1080; .*rotation 90/);
    expect(await card(page, 1).getByText("rotation 90°").isVisible()).toBe(true);
    await page.close();
  });

  it("moves a card with its open rows, disables the ends, and removes it", async () => {
    const page = await session.open(baseScenario());
    await dropVideos(page, [MAIN_VIDEO, SIDE_VIDEO]);
    await dropMarker(page);
    const names = () => page.getByTestId("video-name").allInnerTexts();
    expect(await card(page, 0).getByRole("button", { name: "上移" }).isDisabled()).toBe(true);
    expect(await card(page, 1).getByRole("button", { name: "下移" }).isDisabled()).toBe(true);
    await card(page, 0)
      .getByRole("button", { name: /动作筛选/ })
      .click();
    await card(page, 0).getByRole("button", { name: "下移" }).click();
    expect(await names()).toEqual(["side-camera.MOV", "main-camera.mp4"]);
    expect(await page.getByTestId("angle-letter").allInnerTexts()).toEqual(["A", "B"]);
    expect(await card(page, 1).getByRole("group", { name: "动作筛选" }).isVisible()).toBe(true);
    expect(await card(page, 0).getByRole("group", { name: "动作筛选" }).count()).toBe(0);
    await card(page, 0).getByRole("button", { name: "移除" }).click();
    expect(await names()).toEqual(["main-camera.mp4"]);
    expect(await card(page, 0).getByTestId("format-badge").getAttribute("title")).toBe("与基准一致");
    await page.close();
  });

  it("shows a new speed on the card and in the preview at once", async () => {
    const page = await oneVideoPage();
    const speeds = page.getByRole("group", { name: "倍速" });
    expect(await speeds.getByRole("button", { name: "0.25x" }).getAttribute("title")).toBe("极端倍速可能造成轻微音频失真");
    expect(await speeds.getByRole("button", { name: "2x" }).getAttribute("title")).toBeNull();
    await speeds.getByRole("button", { name: "2x" }).click();
    expect(await speeds.getByRole("button", { name: "2x" }).getAttribute("aria-pressed")).toBe("true");
    expect(await speeds.getByRole("button", { name: "1x" }).getAttribute("aria-pressed")).toBe("false");
    expect(await card(page, 0).getByText("2x", { exact: true }).first().isVisible()).toBe(true);
    expect(await page.getByTestId("segment-table").getByText("→ 3.0s").count()).toBe(1);
    await page.close();
  });

  it("gives every drop of the same file a card of its own, the 27th lettered AA", async () => {
    const page = await session.open(baseScenario());
    await emitDrag(page, "drag-drop", { paths: Array.from({ length: 27 }, () => MAIN_VIDEO), position: { x: 1, y: 1 } });
    await cards(page).nth(26).waitFor();
    const letters = await page.getByTestId("angle-letter").allInnerTexts();
    expect(letters).toHaveLength(27);
    expect(letters.slice(24)).toEqual(["Y", "Z", "AA"]);
    await page.close();
  });
});
