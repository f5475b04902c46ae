// The test side of the in-page fake host (fakeHostPage.js).
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import type { CommandName } from "../../src/host";

/** One scripted answer: a value, a rejection text, an argument sent back, or held until released. */
export type Answer = { value: unknown } | { error: string } | { echo: string } | { hold: true };

export interface Scenario {
  /** Per command; a list answers one call each and repeats its last entry. */
  commands: Partial<Record<CommandName, Answer | Answer[]>>;
  /** Per command and path argument (videoPath, filePath, dirPath or path). */
  byPath?: Partial<Record<CommandName, Record<string, Answer>>>;
  /** The page replaces one whose web process died while calls of it were unanswered. */
  cutOff?: boolean;
}

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

const PAGE_SCRIPT = readFileSync(new URL("./fakeHostPage.js", import.meta.url), "utf8");

export function fakeHostInitScript(scenario: Scenario): string {
  return `${PAGE_SCRIPT}\nwindow.__installFakeHost(${JSON.stringify(scenario)});`;
}

export async function recordedCalls(page: Page, cmd?: CommandName): Promise<RecordedCall[]> {
  const calls = await page.evaluate(() => (window as unknown as FakeWindow).__fake.calls);
  return cmd === undefined ? calls : calls.filter((call) => call.cmd === cmd);
}

export async function heldCommands(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as FakeWindow).__fake.held.map((call) => call.cmd));
}

export async function release(page: Page, cmd: CommandName, answer: Answer): Promise<void> {
  const released = await page.evaluate(([c, a]) => (window as unknown as FakeWindow).__fake.release(c, a), [cmd, answer] as const);
  if (!released) throw new Error(`no held call of ${cmd}`);
}

export async function setAnswer(page: Page, cmd: CommandName, answer: Answer | Answer[]): Promise<void> {
  await page.evaluate(([c, a]) => (window as unknown as FakeWindow).__fake.setAnswer(c, a), [cmd, answer] as const);
}

/** Emits one of the host's drag-and-drop events to the page's listeners. */
export async function emitDrag(page: Page, event: string, payload: unknown): Promise<void> {
  await page.evaluate(([e, p]) => (window as unknown as FakeWindow).__fake.emit(e, p), [event, payload] as const);
}

interface FakeWindow {
  __fake: {
    calls: RecordedCall[];
    held: RecordedCall[];
    release(cmd: string, answer: Answer): boolean;
    setAnswer(cmd: string, answer: Answer | Answer[]): void;
    emit(event: string, payload: unknown): void;
  };
}
