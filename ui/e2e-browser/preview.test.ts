// The preview tables with marker files of many marks: only the rows in view are drawn, and the
// tables keep their headers, their scrolling and their sideways scrolling.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { MIN_WINDOW, saveScreenshot, startBrowserSession, type BrowserSession } from "./support/browserSession";
import { probe, baseScenario, dropMarker, dropVideos, manyMarksJson } from "./support/fixtures";

let session: BrowserSession;
beforeAll(async () => {
  session = await startBrowserSession();
});
afterAll(async () => {
  await session?.close();
});

const MARKS = 10_000;
const LONG_MARKS = "/marks/season.json";
const angles = ["/videos/a.mp4", "/videos/b.mp4", "/videos/c.mp4", "/videos/d.mp4"];

async function pageWith(
  videos: string[],
  viewport?: { width: number; height: number },
  marker = { text: manyMarksJson(MARKS), durationMs: 5_000 * (MARKS + 1) },
): Promise<Page> {
  const long = probe({ durationMs: marker.durationMs });
  const page = await session.open(
    baseScenario({
      byPath: {
        ffmpeg_probe: Object.fromEntries(videos.map((path) => [path, { value: long }])),
        read_file_text: { [LONG_MARKS]: { value: marker.text } },
      },
    }),
    viewport,
  );
  await dropVideos(page, videos);
  await dropMarker(page, LONG_MARKS);
  return page;
}

/** The texts of a drawn row of the multi-angle table, cell by cell. */
function angleRowTexts(page: Page, index: number): Promise<string[]> {
  return page
    .locator(`[data-testid=angle-row][data-index="${index}"] > div > span`)
    .evaluateAll((cells) => cells.map((cell) => (cell as HTMLElement).innerText.trim()));
}

/** Scrolls the table's row area to the end and gives the number cell of its last drawn row. */
async function scrollToEnd(page: Page, table: string, row: string): Promise<string> {
  await page.locator(`[data-testid=${table}] .overflow-y-auto`).evaluate((area) => area.scrollTo(0, area.scrollHeight));
  await page.waitForFunction(
    ([t, r]) => document.querySelector(`[data-testid=${t}] [data-testid=${r}][data-index="${10_000 - 1}"]`) !== null,
    [table, row] as const,
  );
  return page.locator(`[data-testid=${table}] [data-testid=${row}]`).last().locator("span").first().innerText();
}

describe("preview tables with 10,000 marks", () => {
  it("draw a few segment rows of one video, and the last one once scrolled to", async () => {
    const page = await pageWith([angles[0]!]);
    expect(await page.getByTestId("preview-summary").innerText()).toBe(`${MARKS} 个打点 → ${MARKS} 个片段`);
    const drawn = await page.getByTestId("segment-row").count();
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(40);
    expect(await page.getByTestId("segment-row").first().innerText()).toContain("射门");
    expect(await scrollToEnd(page, "segment-table", "segment-row")).toBe(String(MARKS));
    expect(await page.getByTestId("segment-table").getByText("片段范围").isVisible()).toBe(true);
    await page.close();
  });

  it("draw a few rows of marks by angle, scroll sideways at the minimum width, and reach the last mark", async () => {
    const page = await pageWith(angles, MIN_WINDOW);
    const table = page.getByTestId("multi-angle-table");
    const drawn = await page.getByTestId("angle-row").count();
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(40);
    const sideways = await table.evaluate((box) => [box.scrollWidth, box.clientWidth]);
    expect(sideways[0]).toBeGreaterThan(sideways[1]!);
    const firstRow = await page.getByTestId("angle-row").first().innerText();
    // Marks 5 s apart with other actions: each range is split half-way into its neighbour.
    expect(firstRow.split(/\s+/)).toEqual(["1", "射门", "00:05.0", ...angles.map(() => "00:00.0-00:03.5")]);
    expect(await scrollToEnd(page, "multi-angle-table", "angle-row")).toBe(String(MARKS));
    await table.evaluate((box) => box.scrollTo(box.scrollWidth, 0));
    expect(await table.getByText("D", { exact: true }).isVisible()).toBe(true);
    await table.scrollIntoViewIfNeeded();
    await saveScreenshot(page, "many-marks-four-angles");
    await page.close();
  });

  it("show each mark by angle when ids repeat in pairs, as a line format gives them", async () => {
    // Two marks of different actions every 20 s; the time is each mark's id. Each pair splits
    // into a 射门 and a 进球 segment, and both marks show the first segment that holds their id.
    const lines = Array.from({ length: MARKS / 2 }, (_, i) => `${20 * (i + 1)},射门\n${20 * (i + 1)},进球`);
    const page = await pageWith(angles, undefined, { text: lines.join("\n"), durationMs: 20_000 * (MARKS / 2 + 1) });
    expect(await angleRowTexts(page, 0)).toEqual(["1", "射门", "00:20.0", ...angles.map(() => "00:10.0-00:16.0")]);
    expect(await angleRowTexts(page, 1)).toEqual(["2", "进球", "00:20.0", ...angles.map(() => "00:10.0-00:16.0")]);
    expect(await scrollToEnd(page, "multi-angle-table", "angle-row")).toBe(String(MARKS));
    // The last pair at 100,000 s: 射门 from 99,990 s to the split point 6 s later.
    const lastRange = angles.map(() => "1666:30.0-1666:36.0");
    expect(await angleRowTexts(page, MARKS - 2)).toEqual([String(MARKS - 1), "射门", "1666:40.0", ...lastRange]);
    expect(await angleRowTexts(page, MARKS - 1)).toEqual([String(MARKS), "进球", "1666:40.0", ...lastRange]);
    await page.close();
  });
});
