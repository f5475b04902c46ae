import { afterEach, describe, expect, it } from "vitest";
import { invoke, listen, setHost, type Host } from "./bridge";

afterEach(() => setHost(null));

function hostAnswering(answer: (cmd: string, args: Record<string, unknown>) => Promise<unknown>): Host {
  return { invoke: answer, listen: async () => 7 };
}

describe("host bridge", () => {
  it("passes the command and its arguments and resolves with the answer", async () => {
    const seen: unknown[] = [];
    setHost(hostAnswering(async (cmd, args) => (seen.push([cmd, args]), "ffmpeg version 5.1")));
    await expect(invoke("check_ffmpeg")).resolves.toBe("ffmpeg version 5.1");
    await expect(listen("drag-drop", () => {})).resolves.toBe(7);
    expect(seen).toEqual([["check_ffmpeg", {}]]);
  });

  it.each([
    ["a text rejection unchanged", "视频文件不存在: /x.mp4", "视频文件不存在: /x.mp4"],
    ["an Error as its text", new Error("boom"), "Error: boom"],
  ])("rejects with %s", async (_name, failure, text) => {
    setHost(hostAnswering(() => Promise.reject(failure)));
    await expect(invoke("ffmpeg_probe", { videoPath: "/x.mp4" })).rejects.toBe(text);
  });

  it("uses the injected bridge when no host is set, and rejects with a text without one", async () => {
    await expect(invoke("check_ffmpeg")).rejects.toBe("Tessaline host bridge is not available");
    const injected = hostAnswering(async () => "injected");
    (globalThis as { window?: unknown }).window = { __TESSALINE_IPC__: injected };
    try {
      await expect(invoke("check_ffmpeg")).resolves.toBe("injected");
    } finally {
      delete (globalThis as { window?: unknown }).window;
    }
  });
});
