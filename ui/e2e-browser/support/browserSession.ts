// Debian's Chromium driven by playwright-core over the built page, one fresh profile per session.
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { fakeHostInitScript, type Scenario } from "./fakeHost";
import { serveDirectory, type StaticServer } from "./staticServer";

const UI_ROOT = fileURLToPath(new URL("../..", import.meta.url));
export const DIST_DIR = join(UI_ROOT, "dist");
export const ARTIFACT_DIR = join(UI_ROOT, "..", "test-artifacts", "page");

const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export const WINDOW = { width: 840, height: 720 } as const;
export const MIN_WINDOW = { width: 640, height: 500 } as const;

export interface BrowserSession {
  open(scenario: Scenario, viewport?: { width: number; height: number }): Promise<Page>;
  close(): Promise<void>;
}

/** A browser on the built page; `distDir` serves another build (a benchmark's baseline). */
export async function startBrowserSession(distDir = DIST_DIR): Promise<BrowserSession> {
  const server: StaticServer = await serveDirectory(distDir);
  const profile = await mkdtemp(join(tmpdir(), "tessaline-chromium-"));
  let context: BrowserContext;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_ARGS,
      viewport: WINDOW,
      locale: "zh-CN",
      timeout: 30_000,
    });
  } catch (failure) {
    await server.close();
    await rm(profile, { recursive: true, force: true });
    throw failure;
  }
  const pages: Page[] = [];
  return {
    async open(scenario, viewport = WINDOW) {
      const page = await context.newPage();
      pages.push(page);
      const errors: string[] = [];
      page.on("pageerror", (error) => errors.push(String(error)));
      await page.setViewportSize(viewport);
      await page.addInitScript({ content: fakeHostInitScript(scenario) });
      await page.goto(server.url);
      await page.locator("main h1").waitFor();
      // Drops reach the page only once its listeners are subscribed.
      await page.waitForFunction(
        () => (window as unknown as { __fake: { listenerCount(e: string): number } }).__fake.listenerCount("drag-drop") > 0,
      );
      if (errors.length > 0) throw new Error(`page errors: ${errors.join("; ")}`);
      return page;
    },
    async close() {
      await context.close();
      await server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

export async function saveScreenshot(page: Page, name: string): Promise<void> {
  await mkdir(ARTIFACT_DIR, { recursive: true });
  const { width, height } = page.viewportSize() ?? WINDOW;
  // Transitions are finished at once, so a chip just pressed shows its final colours.
  await page.screenshot({ path: join(ARTIFACT_DIR, `${name}-${width}x${height}.png`), animations: "disabled" });
  await page.screenshot({ path: join(ARTIFACT_DIR, `${name}-${width}x${height}-full.png`), fullPage: true, animations: "disabled" });
}
