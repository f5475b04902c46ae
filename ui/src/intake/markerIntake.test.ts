import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setHost } from "../host";
import { initialAppState, useAppStore } from "../store";
import { installFakeHost } from "../testing/fakeHost";
import { makeVideo } from "../testing/fixtures";
import { importMarkerFile, loadMarkerText } from "./markerIntake";

const LONG_FAILURE = "未能从文件中解析到任何打点记录。支持格式：JSON / CSV / 空格分隔 / 纯秒数 / HH:MM:SS";

/** A host whose files are read from `files`; a missing file rejects like the native side. */
function hostWithFiles(files: Record<string, string>, decrypted: Record<string, string> = {}) {
  return installFakeHost({
    read_file_text: ({ filePath }) => {
      const text = files[filePath as string];
      if (text === undefined) throw `文件不存在: ${filePath as string}`;
      return text;
    },
    decrypt_tessa_file: ({ filePath }) => {
      const text = decrypted[filePath as string];
      if (text === undefined) throw "解密失败: HMAC 校验失败";
      return text;
    },
  });
}

beforeEach(() => useAppStore.setState(initialAppState()));
afterEach(() => setHost(null));

describe("loadMarkerText", () => {
  it("chooses the command by the extension in lower case", async () => {
    const host = hostWithFiles({ "/m/markers.tessa.txt": "5 射门" }, { "/m/markers.TESSA": "7 进球" });
    expect((await loadMarkerText("/m/markers.TESSA")).dotRecords[0]?.action).toBe("进球");
    expect((await loadMarkerText("/m/markers.tessa.txt")).dotRecords[0]?.action).toBe("射门");
    expect(host.calls).toEqual([
      { cmd: "decrypt_tessa_file", args: { filePath: "/m/markers.TESSA" } },
      { cmd: "read_file_text", args: { filePath: "/m/markers.tessa.txt" } },
    ]);
  });

  it.each([
    ["a JSON document from a container", "c.tessa", '{"dot_records":[{"id":1,"recording_time":2000,"action":"a"}]}', [1]],
    ["a JSON document after a byte-order mark", "b.json", '\uFEFF {"dot_records":[{"id":4,"recording_time":1}]}', [4]],
    // Only lines that are whole JSON objects count: the one with a trailing comma does not.
    ["a top-level array, line by line", "arr.json", '[\n{"recording_time": 3, "action":"x"},\n{"recording_time": 1}\n]', [1]],
    ["JSON with a syntax error, line by line", "bad.json", '{"dot_records": [\n{"recording_time": 8}\n', [8]],
    ["JSON with a null mark, line by line", "n.json", '{"dot_records": [null]}\n{"recording_time": 9}', [9]],
    ["plain lines", "m.csv", "time,action\n1.5,传球", [1500]],
  ])("reads %s", async (_name, file, content, ids) => {
    hostWithFiles({ [file]: content }, { [file]: content });
    expect((await loadMarkerText(file)).dotRecords.map((m) => m.id)).toEqual(ids);
  });

  it.each([
    ["a rejected read keeps the command's text", "missing.txt", "文件不存在: missing.txt"],
    ["a rejected decryption", "x.tessa", "解密失败: HMAC 校验失败"],
    ["blank content", "blank.txt", "Error: 文件内容为空"],
    ["nothing readable", "junk.txt", `Error: ${LONG_FAILURE}`],
    ["unreadable JSON with no readable line", "junk.json", `Error: ${LONG_FAILURE}`],
  ])("fails: %s", async (_name, file, text) => {
    hostWithFiles({ "blank.txt": " \uFEFF\n\t ", "junk.txt": "hello", "junk.json": '{"a":' });
    await expect(loadMarkerText(file).catch((e: unknown) => String(e))).resolves.toBe(text);
  });
});

describe("importMarkerFile", () => {
  it("loads the file into the store under its base name", async () => {
    hostWithFiles({
      "/home/u/marks\\2024/game.json": '{"sport_type":"篮球","dot_records":[{"id":1,"recording_time":1000,"action":"三分"}]}',
    });
    useAppStore.getState().addVideo(makeVideo());
    await importMarkerFile("/home/u/marks\\2024/game.json");
    const state = useAppStore.getState();
    expect(state.markerPath).toBe("/home/u/marks\\2024/game.json");
    expect(state.markerFileName).toBe("game.json");
    expect(state.markerData?.sportType).toBe("篮球");
    expect(state.status).toBe("ready");
  });

  it("accepts an empty mark list, leaving the plan empty and the status idle", async () => {
    hostWithFiles({ "e.json": '{"dot_records": []}' });
    useAppStore.getState().addVideo(makeVideo());
    await importMarkerFile("e.json");
    expect(useAppStore.getState()).toMatchObject({ markerFileName: "e.json", status: "idle", error: null });
    expect(useAppStore.getState().segments.toArray()).toEqual([]);
  });

  it("reports a failure with its prefix and keeps the loaded file", async () => {
    hostWithFiles({ "good.txt": "3 射门", "empty.txt": "" });
    await importMarkerFile("good.txt");
    await importMarkerFile("empty.txt");
    await importMarkerFile("gone.txt");
    const state = useAppStore.getState();
    expect(state.markerFileName).toBe("good.txt");
    expect(state.status).toBe("error");
    expect(state.error).toEqual({ code: "MARKER_PARSE_FAILED", message: "打点文件解析失败: 文件不存在: gone.txt" });
  });

  it("reports the page's own failure as an Error text", async () => {
    hostWithFiles({ "empty.txt": "  " });
    await importMarkerFile("empty.txt");
    expect(useAppStore.getState().error?.message).toBe("打点文件解析失败: Error: 文件内容为空");
  });
});
