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

/**
 * A camera-like source: 320×180 H.264 with two B-frames and a keyframe every 2 s, AAC 48 kHz
 * stereo. Every `period` frames from the first period on, the picture turns white for 3 frames
 * and a 1 kHz beep starts with it for 0.1 s. `rate` as FFmpeg takes it ("30000/1001"). Other
 * codecs (`CAMERA_CODECS`) replace H.264 and AAC.
 */
export async function makeFlashBeepCamera(
  path: string,
  rate: string,
  period: number,
  seconds: number,
  codecs: readonly string[] = CAMERA_CODECS.h264Aac,
): Promise<void> {
  const every = `(${period}/(${rate}))`;
  // The arguments stay grouped by option.
  // prettier-ignore
  await run("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `color=c=0x505050:size=320x180:rate=${rate},drawbox=c=white:t=fill:enable='lt(mod(n\\,${period})\\,3)*gte(n\\,${period})'`,
    "-f", "lavfi", "-i", `aevalsrc='if(lt(mod(t\\,${every})\\,0.1)*gte(t\\,${every}/2)\\,0.8*sin(2*PI*1000*t)\\,0)':c=stereo:s=48000`,
    "-t", String(seconds), ...codecs, "-force_key_frames", "expr:gte(t,n_forced*2)", "-ac", "2",
    `file:${path}`,
  ]);
}

/** Picture and sound codecs of camera-like sources, all with B-frames. */
// prettier-ignore
export const CAMERA_CODECS = {
  h264Aac: ["-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "600", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac"],
  /** For an .mkv: Opus sound. */
  h264Opus: ["-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "600", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "96k"],
  /** For an .avi, as older cameras write it: MPEG-4 Part 2 and MP3. */
  mpeg4Mp3: ["-c:v", "mpeg4", "-bf", "2", "-q:v", "5", "-g", "600", "-c:a", "libmp3lame", "-b:a", "128k"],
} as const;

const BIG = { maxBuffer: 256 * 1024 * 1024, encoding: "buffer" as const };

/**
 * When the picture turns white, in seconds, frame by frame as decoded (by the decoder's best guess
 * where a frame carries no time, as an AVI's B-frames).
 */
export async function flashTimes(path: string): Promise<number[]> {
  // prettier-ignore
  const times = await run(
    "ffprobe",
    ["-v", "error", "-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time", "-of", "csv=p=0", `file:${path}`],
    {
      maxBuffer: BIG.maxBuffer,
    },
  );
  const shown = times.stdout
    .split("\n")
    .map((line) => line.split(",")[0]!.trim())
    .filter((text) => text !== "" && text !== "N/A")
    .map(Number);
  // prettier-ignore
  const pixels = (await run("ffmpeg", [
    "-v", "error", "-nostdin", "-i", `file:${path}`, "-map", "0:v:0", "-fps_mode", "passthrough",
    "-vf", "scale=4:4,format=gray", "-f", "rawvideo", "pipe:1",
  ], BIG)).stdout;
  const flashes: number[] = [];
  let before = 0;
  for (let frame = 0; frame < shown.length && frame * 16 + 16 <= pixels.length; frame++) {
    let sum = 0;
    for (let i = 0; i < 16; i++) sum += pixels[frame * 16 + i]!;
    const luma = sum / 16;
    if (luma > 180 && before <= 180) flashes.push(shown[frame]!);
    before = luma;
  }
  return flashes;
}

/** The first sound track as mono samples, and when the first of them is played, in seconds. */
async function monoSound(path: string, rate: number): Promise<{ start: number; pcm: Buffer }> {
  // The first packet holds only the encoder's priming, which is dropped.
  const first = await run("ffprobe", [
    "-v",
    "error",
    "-select_streams",
    "a:0",
    "-read_intervals",
    "%+#3",
    "-show_entries",
    "frame=pts_time",
    "-of",
    "csv=p=0",
    `file:${path}`,
  ]);
  const start = Number(first.stdout.split("\n")[0]!.split(",")[0]) || 0;
  // prettier-ignore
  const pcm = (await run("ffmpeg", [
    "-v", "error", "-nostdin", "-i", `file:${path}`, "-map", "0:a:0", "-ac", "1", "-ar", String(rate), "-f", "f32le", "pipe:1",
  ], BIG)).stdout;
  return { start, pcm };
}

/**
 * When a beep starts, in seconds: a loud sample (within 9 dB of a beep's level; a slowed beep's
 * start is spread over the stretch, its faint lead-in not yet the beep) after `quiet` seconds of
 * quiet (30 ms of the source's, stretched with a slowed clip's sound), the samples laid end to end
 * as a player plays them.
 */
export async function beepTimes(path: string, quiet = 0.03): Promise<number[]> {
  const rate = 16000;
  const { start, pcm } = await monoSound(path, rate);
  const beeps: number[] = [];
  let lastLoud = -1;
  for (let i = 0; i + 4 <= pcm.length; i += 4) {
    if (Math.abs(pcm.readFloatLE(i)) < 0.4) continue;
    const t = start + i / 4 / rate;
    if (beeps.length === 0 || t - lastLoud > quiet) beeps.push(t);
    lastLoud = t;
  }
  return beeps;
}

/** The level of each beep (starting at `beeps`, lasting `seconds`) over its middle half, in dB. */
export async function beepLevels(path: string, beeps: readonly number[], seconds: number): Promise<number[]> {
  const rate = 16000;
  const { start, pcm } = await monoSound(path, rate);
  return beeps.map((beep) => {
    const from = Math.round((beep - start + seconds / 4) * rate);
    const to = Math.min(Math.round((beep - start + (3 * seconds) / 4) * rate), pcm.length / 4);
    let sum = 0;
    for (let i = from; i < to; i++) sum += pcm.readFloatLE(i * 4) ** 2;
    return 10 * Math.log10(sum / Math.max(to - from, 1));
  });
}
