import { useEffect, useRef } from "react";
import { failureText } from "../../failureText";
import { ffmpegVersion } from "../../host";
import { useAppStore } from "../../store";

/** Asks the program for FFmpeg once; without it no run can start for the life of the page. */
export async function checkFfmpeg(): Promise<void> {
  try {
    const version = await ffmpegVersion();
    useAppStore.getState().setFfmpegVersion(typeof version === "string" ? version : String(version));
  } catch (failure) {
    // The check's own text says what is missing; it is shown without a prefix.
    useAppStore.getState().setError({ code: "FFMPEG_NOT_FOUND", message: failureText(failure) });
  }
}

/** Runs the check when the root view first mounts, never again for that view. */
export function useFfmpegCheckOnce(): void {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void checkFfmpeg();
  }, []);
}
