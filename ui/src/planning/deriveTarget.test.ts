// The common picture size of a multi-angle run: angle A as players show it, in even numbers.
import { describe, expect, it } from "vitest";
import { makeVideo, mark } from "../testing/fixtures";
import { buildMultiAnglePlan, deriveTarget, specMismatchReasons } from "./multiAngle";

describe("deriveTarget's picture size", () => {
  it.each([
    ["a square-pixel camera", { width: 1920, height: 1080 }, [1920, 1080]],
    ["an odd screen recording, to the nearest even size", { width: 853, height: 479 }, [854, 480]],
    ["HDV with 4:3 pixels, shown 16:9", { width: 1440, height: 1080, sar: "4:3" }, [1920, 1080]],
    ["PAL with 16:15 pixels", { width: 720, height: 576, sar: "16:15" }, [768, 576]],
    ["NTSC with 10:11 pixels, the shown width made even", { width: 720, height: 480, sar: "10:11" }, [654, 480]],
    ["a phone turned by 90", { width: 1280, height: 720, rotation: 90 }, [720, 1280]],
    ["a phone turned by 270", { width: 1280, height: 720, rotation: 270 }, [720, 1280]],
    ["a phone turned by -90", { width: 1280, height: 720, rotation: -90 }, [720, 1280]],
    ["a camera upside down", { width: 1280, height: 720, rotation: 180 }, [1280, 720]],
    ["HDV turned by 90: pixels stretched, then turned", { width: 1440, height: 1080, sar: "4:3", rotation: 90 }, [1080, 1920]],
    ["an unknown pixel shape, as square", { width: 1280, height: 720, sar: "0:1" }, [1280, 720]],
    ["a pixel shape that is no ratio, as square", { width: 1280, height: 720, sar: "N/A" }, [1280, 720]],
    ["no size at all", { width: 0, height: 0 }, [0, 0]],
  ])("%s", (_name, picture, [width, height]) => {
    expect(deriveTarget([makeVideo(picture)])).toMatchObject({ width, height });
  });

  it("follows angle A only, whatever the other angles look like", () => {
    const phoneA = makeVideo({ id: "A", width: 1280, height: 720, rotation: 90 });
    const landscapeB = makeVideo({ id: "B", width: 1920, height: 1080 });
    const plan = buildMultiAnglePlan([phoneA, landscapeB], [mark(1, "射门", 20_000)]);
    expect(plan.target).toEqual({ width: 720, height: 1280, fpsNum: 30000, fpsDen: 1001, ensureAudio: false });
    expect(plan.segments.toArray().map((s) => s.sourceVideoId)).toEqual(["A", "B"]);
  });
});

describe("the baseline against the target made from it", () => {
  const reasonsOfA = (plan: ReturnType<typeof buildMultiAnglePlan>) =>
    plan.warnings.filter((w) => w.kind === "spec_mismatch" && w.videoId === "A").map((w) => (w.kind === "spec_mismatch" ? w.reasons : []));

  it.each([
    ["a phone turned by 90", { width: 1280, height: 720, rotation: 90 }, [["rotation 90"]]],
    ["HDV with 4:3 pixels", { width: 1440, height: 1080, sar: "4:3" }, [["SAR 4:3"]]],
    ["PAL with 16:15 pixels", { width: 720, height: 576, sar: "16:15" }, [["SAR 16:15"]]],
    ["HDV turned by 90", { width: 1440, height: 1080, sar: "4:3", rotation: 90 }, [["SAR 4:3", "rotation 90"]]],
    ["an odd screen recording, made even", { width: 853, height: 479 }, []],
  ])("%s has no size reason, only why its size changes", (_name, picture, reasons) => {
    const plan = buildMultiAnglePlan([makeVideo({ id: "A", ...picture }), makeVideo({ id: "B" })], [mark(1, "射门", 20_000)]);
    expect(reasonsOfA(plan)).toEqual(reasons);
    expect(specMismatchReasons(makeVideo(picture), plan.target, "baseline")).toEqual(reasons.flat());
  });

  it("leaves the other angles' reasons as they were, sizes stored against the target", () => {
    const phoneA = makeVideo({ id: "A", width: 1280, height: 720, rotation: 90 });
    const phoneB = makeVideo({ id: "B", width: 1280, height: 720, rotation: 90 });
    const landscapeC = makeVideo({ id: "C", width: 1920, height: 1080 });
    const plan = buildMultiAnglePlan([phoneA, phoneB, landscapeC], [mark(1, "射门", 20_000)]);
    expect(plan.warnings).toEqual([
      { kind: "spec_mismatch", videoId: "A", reasons: ["rotation 90"] },
      { kind: "spec_mismatch", videoId: "B", reasons: ["分辨率 1280×720 ≠ 720×1280", "rotation 90"] },
      { kind: "spec_mismatch", videoId: "C", reasons: ["分辨率 1920×1080 ≠ 720×1280"] },
    ]);
  });
});
