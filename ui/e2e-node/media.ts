// Test media made on the spot with FFmpeg's lavfi sources, and what ffprobe says about outputs.
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

/** 320×240 at 30000/1001 fps, H.264, with a 440 Hz tone (AAC, 44.1 kHz mono: not the target's). */
export async function makeToneVideo(path: string, seconds: number): Promise<void> {
  // The arguments stay grouped by option.
  // prettier-ignore
  await run("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001",
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
    "-t", String(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "1",
    `file:${path}`,
  ]);
}

/** 256×144 at 25 fps, MPEG-4 Part 2 in Matroska, no sound. */
export async function makeSilentVideo(path: string, seconds: number): Promise<void> {
  // The arguments stay grouped by option.
  // prettier-ignore
  await run("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", "testsrc=size=256x144:rate=25",
    "-t", String(seconds), "-c:v", "mpeg4", "-an",
    `file:${path}`,
  ]);
}

export interface StreamFacts {
  codec_type: string;
  codec_name: string;
  width?: number;
  height?: number;
  nb_frames?: string;
  sample_rate?: string;
  channels?: number;
}

export interface MediaFacts {
  video: StreamFacts | undefined;
  audio: StreamFacts[];
  /** The distinct lengths of the video frames, as reduced fractions of a second ("1001/30000"). */
  frameLengths: string[];
}

function gcd(a: number, b: number): number {
  return b === 0 ? a : gcd(b, a % b);
}

export async function probe(path: string): Promise<MediaFacts> {
  const { stdout } = await run("ffprobe", ["-v", "error", "-show_streams", "-of", "json", `file:${path}`]);
  const { streams } = JSON.parse(stdout) as { streams: (StreamFacts & { time_base: string })[] };
  const video = streams.find((s) => s.codec_type === "video");
  const packets = await run("ffprobe", [
    "-v",
    "error",
    "-select_streams",
    "v:0",
    "-show_entries",
    "packet=duration",
    "-of",
    "csv=p=0",
    `file:${path}`,
  ]);
  const [tbNum, tbDen] = (video?.time_base ?? "0/1").split("/").map(Number) as [number, number];
  const lengths = new Set(
    packets.stdout
      .split("\n")
      .filter((line) => line.trim() !== "")
      .map((line) => {
        const num = Number(line) * tbNum;
        const divisor = gcd(num, tbDen);
        return `${num / divisor}/${tbDen / divisor}`;
      }),
  );
  return { video, audio: streams.filter((s) => s.codec_type === "audio"), frameLengths: [...lengths] };
}

/** The loudest sample of the first audio stream in dBFS (about -91 for digital silence). */
export async function maxVolumeDb(path: string): Promise<number> {
  const { stderr } = await run("ffmpeg", [
    "-hide_banner",
    "-nostats",
    "-i",
    `file:${path}`,
    "-map",
    "0:a:0",
    "-af",
    "volumedetect",
    "-f",
    "null",
    "-",
  ]);
  const match = /max_volume: (-?[0-9.]+|-inf) dB/.exec(stderr);
  if (match === null) throw new Error(`no volume reading for ${path}`);
  return match[1] === "-inf" ? -Infinity : Number(match[1]);
}

export async function sha256(path: string): Promise<string> {
  return createHash("sha256")
    .update(await readFile(path))
    .digest("hex");
}

/** Every file and folder under `root`, as paths relative to it, sorted. */
export async function tree(root: string): Promise<string[]> {
  const entries = await readdir(root, { recursive: true, withFileTypes: true });
  return entries.map((entry) => join(entry.parentPath, entry.name).slice(root.length + 1)).sort();
}
