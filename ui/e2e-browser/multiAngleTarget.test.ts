// The common format of a multi-angle run follows angle A as players show it: a phone held
// upright (stored landscape, turned by 90) makes every clip of the run portrait.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowserSession, type BrowserSession } from "./support/browserSession";
import { recordedCalls } from "./support/fakeHost";
import { baseScenario, dropMarker, dropVideos, probe } from "./support/fixtures";

let session: BrowserSession;
beforeAll(async () => {
  session = await startBrowserSession();
});
afterAll(async () => {
  await session?.close();
});

const PHONE_VIDEO = "/videos/phone-upright.mp4";
const CAMERA_VIDEO = "/videos/camera.mp4";
const SAVE_PATH = "/videos/compilation.mp4";

describe("a multi-angle run with a phone held upright as angle A", () => {
  it("cuts every clip of every angle to the phone's portrait picture", async () => {
    const page = await session.open(
      baseScenario({
        commands: {
          pick_save_path: { value: SAVE_PATH },
          create_dir: { echo: "dirPath" },
          ffmpeg_clip_v2: { echo: "outputPath" },
          ffmpeg_merge: { echo: "outputPath" },
          delete_path: { value: null },
        },
        byPath: {
          ffmpeg_probe: {
            [PHONE_VIDEO]: { value: probe({ width: 1280, height: 720, rotation: 90 }) },
            [CAMERA_VIDEO]: { value: probe() },
          },
        },
      }),
    );
    await dropVideos(page, [PHONE_VIDEO, CAMERA_VIDEO]);
    await dropMarker(page);
    // What the user is told about the landscape angle before starting.
    await page.getByTestId("warnings").waitFor();
    const warnings = await page.getByTestId("warnings").innerText();
    expect(warnings).toContain("分辨率 1920×1080 ≠ 720×1280");
    // Angle A is the target: only its turn is worth a word, not a size it cannot differ from.
    expect(warnings).toContain("phone-upright.mp4: rotation 90");
    expect(warnings).not.toContain("1280×720 ≠");

    await page.getByRole("group", { name: "输出方式" }).getByRole("button").filter({ hasText: "多视角合集" }).click();
    await page.getByTestId("start-button").click();
    await page.getByTestId("completion-panel").waitFor();

    const clips = await recordedCalls(page, "ffmpeg_clip_v2");
    expect(new Set(clips.map((call) => call.args.videoPath))).toEqual(new Set([PHONE_VIDEO, CAMERA_VIDEO]));
    for (const call of clips) {
      expect(call.args.target).toEqual({ width: 720, height: 1280, fpsNum: 30000, fpsDen: 1001, ensureAudio: false });
    }
    expect((await recordedCalls(page, "ffmpeg_merge")).map((call) => call.args.outputPath)).toEqual([SAVE_PATH]);
    await page.close();
  });
});
