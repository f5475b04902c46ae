// Loading one marker file into the store: read (or decrypt), then the JSON or line reading.
import { failureText } from "../failureText";
import { decryptMarkerFile, readFileText } from "../host";
import { parseMarkerJson, parseMarkerLines } from "../markers";
import type { MarkerData } from "../records";
import { useAppStore } from "../store";
import { fileExtension, pathBaseName } from "../text";

export const EMPTY_FILE = "文件内容为空";
export const MARKER_FAILURE_PREFIX = "打点文件解析失败: ";

export async function loadMarkerText(path: string): Promise<MarkerData> {
  // The file's plain text, whether it is an encrypted container or plain text.
  const content = fileExtension(path) === "tessa" ? await decryptMarkerFile(path) : await readFileText(path);
  if (typeof content !== "string") throw new Error("读取结果不是文本");
  const text = content.trim();
  if (text === "") throw new Error(EMPTY_FILE);
  if (text.startsWith("{") || text.startsWith("[")) {
    try {
      return parseMarkerJson(text);
    } catch {
      // Not a marker document: the same text may still hold readable lines.
    }
  }
  return parseMarkerLines(text);
}

/** Never fails to its caller: a failure goes to the error banner and the loaded file stays. */
export async function importMarkerFile(path: string): Promise<void> {
  const fileName = pathBaseName(path);
  try {
    const data = await loadMarkerText(path);
    useAppStore.getState().setMarker(path, fileName, data);
  } catch (failure) {
    useAppStore.getState().setError({
      code: "MARKER_PARSE_FAILED",
      message: MARKER_FAILURE_PREFIX + failureText(failure),
    });
  }
}
