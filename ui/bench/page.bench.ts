// How the built page responds with a marker file of 10,000 marks, in Chromium: the time from a
// key typed into a seconds field to the next paint, and from a dropped marker file to the shown
// preview, with one video and with four. BENCH_DIST measures another build (say, an earlier one)
// the same way, for a baseline.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";
import { startBrowserSession, type BrowserSession } from "../e2e-browser/support/browserSession";
import { baseScenario, dropVideos, manyMarksJson, probe } from "../e2e-browser/support/fixtures";

const MARKS = 10_000;
const MARKER = "/marks/season.json";
const VIDEOS = ["/videos/a.mp4", "/videos/b.mp4", "/videos/c.mp4", "/videos/d.mp4"];
const DROPS = 3;
const KEYS = 24;

let session: BrowserSession;
beforeAll(async () => {
  session = await startBrowserSession(process.env["BENCH_DIST"]);
});
afterAll(async () => {
  await session?.close();
});

async function pageWithVideos(count: number): Promise<Page> {
  const long = probe({ durationMs: 5_000 * (MARKS + 1) });
  const videos = VIDEOS.slice(0, count);
  const page = await session.open(
    baseScenario({
      byPath: {
        ffmpeg_probe: Object.fromEntries(videos.map((path) => [path, { value: long }])),
        read_file_text: { [MARKER]: { value: manyMarksJson(MARKS) } },
      },
    }),
  );
  await dropVideos(page, videos);
  return page;
}

/** Milliseconds from the drop of the marker file to the frame after the preview shows. */
function dropToShown(page: Page): Promise<number> {
  return page.evaluate(
    (path) =>
      new Promise<number>((resolve) => {
        const started = performance.now();
        (window as unknown as { __fake: { emit(e: string, p: unknown): void } }).__fake.emit("drag-drop", {
          paths: [path],
          position: { x: 600, y: 200 },
        });
        const poll = () => {
          if (document.querySelector("[data-testid=preview-summary]") === null) requestAnimationFrame(poll);
          else requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started)));
        };
        requestAnimationFrame(poll);
      }),
    MARKER,
  );
}

/** Times from each key's event to the end of the frame painted after it, and the Event Timing durations. */
async function keyToPaint(page: Page): Promise<{ painted: number[]; eventTiming: number[] }> {
  await page.evaluate(() => {
    const w = window as unknown as { __painted: number[]; __eventTiming: number[] };
    w.__painted = [];
    w.__eventTiming = [];
    document.addEventListener(
      "keydown",
      (event) => requestAnimationFrame(() => setTimeout(() => w.__painted.push(performance.now() - event.timeStamp))),
      true,
    );
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.name === "keydown") w.__eventTiming.push(entry.duration);
    }).observe({ type: "event", durationThreshold: 16 } as PerformanceObserverInit);
  });
  const field = page.getByLabel("前", { exact: true }).first();
  await field.click();
  await field.press("End");
  // "10" → "1" → "12" → "1" → "15" …: every key stores a new number of seconds.
  for (let i = 0; i < KEYS; i++) {
    await field.press(i % 2 === 0 ? "Backspace" : String((i % 8) + 1));
    await page.waitForTimeout(60);
  }
  await page.waitForTimeout(200);
  return page.evaluate(() => {
    const w = window as unknown as { __painted: number[]; __eventTiming: number[] };
    return { painted: w.__painted, eventTiming: w.__eventTiming };
  });
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;
const worst = (values: number[]) => Math.max(0, ...values);

it("prints the page's response times", { timeout: 600_000 }, async () => {
  const rows = [["videos", "drop → shown ms", "key → paint ms (median)", "worst key ms", "keys ≥ 16 ms (Event Timing)"]];
  for (const count of [1, 4]) {
    const drops: number[] = [];
    let keys = { painted: [] as number[], eventTiming: [] as number[] };
    for (let run = 0; run < DROPS; run++) {
      const page = await pageWithVideos(count);
      drops.push(await dropToShown(page));
      if (run === DROPS - 1) keys = await keyToPaint(page);
      await page.close();
    }
    rows.push([
      String(count),
      median(drops).toFixed(0),
      median(keys.painted).toFixed(1),
      worst(keys.painted).toFixed(1),
      `${keys.eventTiming.length} of ${keys.painted.length}`,
    ]);
  }
  const widths = rows[0]!.map((_, c) => Math.max(...rows.map((row) => row[c]!.length)));
  const build = process.env["BENCH_DIST"] ?? "this build";
  console.log(
    ["", `Page with ${MARKS} marks (${build})`, ...rows.map((row) => row.map((text, c) => text.padStart(widths[c]!)).join("  "))].join(
      "\n",
    ),
  );
});
