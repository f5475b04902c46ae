// Small builders for test records.
import type { DotRecord, ProbeResult, VideoSource } from "../records";

/** What ffprobe reports for a 60 s 1080p H.264 video with stereo AAC. */
export function makeProbe(overrides: Partial<ProbeResult> = {}): ProbeResult {
  return {
    durationMs: 60_000,
    width: 1920,
    height: 1080,
    rFpsNum: 30000,
    rFpsDen: 1001,
    avgFpsNum: 30000,
    avgFpsDen: 1001,
    vCodec: "h264",
    vProfile: "High",
    pixFmt: "yuv420p",
    sar: "1:1",
    rotation: 0,
    hasAudio: true,
    aCodec: "aac",
    aSampleRate: 48000,
    aChannels: 2,
    aChannelLayout: "stereo",
    ...overrides,
  };
}

/** What ffprobe reports for a side angle: 720p at 25 fps, HEVC, turned by 90°, no sound. */
export const SIDE_ANGLE_PROBE: Partial<ProbeResult> = {
  width: 1280,
  height: 720,
  rFpsNum: 25,
  rFpsDen: 1,
  avgFpsNum: 25,
  avgFpsDen: 1,
  vCodec: "hevc",
  rotation: 90,
  hasAudio: false,
  aCodec: null,
  aSampleRate: null,
  aChannels: null,
  aChannelLayout: null,
};

export function makeVideo(overrides: Partial<VideoSource> = {}): VideoSource {
  return {
    ...makeProbe(),
    id: "A",
    path: "/videos/a.mp4",
    fileName: "a.mp4",
    preSeconds: 10,
    postSeconds: 2,
    playbackSpeed: 1,
    selectedActions: null,
    selectedEndpoints: null,
    ...overrides,
  };
}

export function mark(id: number, action: string, recordingTimeMs: number, device: Partial<DotRecord> = {}): DotRecord {
  return { id, action, recordingTimeMs, ...device };
}

/** Start, end and action of each segment, for compact expectations. */
export function spans(segments: Iterable<{ startMs: number; endMs: number; actionType: string }>) {
  return Array.from(segments, (s) => [s.startMs, s.endMs, s.actionType] as const);
}
