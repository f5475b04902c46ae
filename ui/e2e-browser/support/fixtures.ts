// Probe answers, marker files and scenes shared by the browser tests.
import type { Page } from "playwright-core";
import { emitDrag, type Answer, type Scenario } from "./fakeHost";
import type { ProbeResult } from "../../src/records";
import { makeProbe, SIDE_ANGLE_PROBE } from "../../src/testing/fixtures";

export const VERSION = "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers";

export type Probe = ProbeResult;
export const probe = makeProbe;

/** The side angle: smaller, 25 fps HEVC, turned by 90°, silent and only 20 s long. */
export const SIDE_ANGLE = probe({ ...SIDE_ANGLE_PROBE, durationMs: 20_000 });

export const MAIN_VIDEO = "/videos/main-camera.mp4";
export const SIDE_VIDEO = "/videos/side-camera.MOV";
export const MARKER_FILE = "/marks/final.json";

interface Mark {
  id: number;
  recording_time: number;
  action: string;
  device_type?: string;
  endpoint_id?: string;
  device_name?: string;
}

export function markerJson(marks: Mark[], sport = "足球"): string {
  return JSON.stringify({ sport_type: sport, dot_records: marks });
}

/** Five marks from two rings, a named band and a mark without a device. */
export const MATCH_MARKS: Mark[] = [
  { id: 1, recording_time: 5_000, action: "射门", device_type: "ring", endpoint_id: "ring-1" },
  { id: 2, recording_time: 15_000, action: "进球", device_type: "ring", endpoint_id: "ring-2" },
  { id: 3, recording_time: 30_000, action: "犯规", device_type: "band", endpoint_id: "band-1", device_name: "队长" },
  { id: 4, recording_time: 42_000, action: "射门", device_type: "ring", endpoint_id: "ring-1" },
  { id: 5, recording_time: 55_000, action: "传球" },
];

export function baseScenario(extra: Partial<Scenario> = {}): Scenario {
  const byPath: Record<string, Record<string, Answer>> = {
    ffmpeg_probe: {
      [MAIN_VIDEO]: { value: probe() },
      [SIDE_VIDEO]: { value: SIDE_ANGLE },
    },
    read_file_text: { [MARKER_FILE]: { value: markerJson(MATCH_MARKS) } },
  };
  for (const [cmd, answers] of Object.entries(extra.byPath ?? {})) byPath[cmd] = { ...byPath[cmd], ...answers };
  return {
    commands: { check_ffmpeg: { value: VERSION }, ...extra.commands },
    byPath,
  };
}

/** Drops files one at a time and waits until each has been taken in. */
export async function dropVideos(page: Page, paths: string[]): Promise<void> {
  const cards = page.getByTestId("video-card");
  for (const path of paths) {
    const before = await cards.count();
    await emitDrag(page, "drag-drop", { paths: [path], position: { x: 100, y: 200 } });
    await cards.nth(before).waitFor();
  }
}

export async function dropMarker(page: Page, path = MARKER_FILE): Promise<void> {
  await emitDrag(page, "drag-drop", { paths: [path], position: { x: 600, y: 200 } });
  await page.getByTestId("marker-name").waitFor();
}

/** A marker file of many marks, 5 s apart, cycling through three actions. */
export function manyMarksJson(count: number): string {
  const actions = ["射门", "进球", "犯规"];
  return markerJson(Array.from({ length: count }, (_, i) => ({ id: i + 1, recording_time: 5_000 * (i + 1), action: actions[i % 3]! })));
}
