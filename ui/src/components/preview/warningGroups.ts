// The multi-angle warnings grouped for display, one group per kind in a fixed order.
import type { PlanWarning, VideoSource } from "../../records";

export interface WarningGroup {
  kind: PlanWarning["kind"];
  title: string;
  lines: string[];
}

const TITLES: ReadonlyArray<[PlanWarning["kind"], string]> = [
  ["spec_mismatch", "规格不一致（将自动重编码）"],
  ["silent_audio_padding", "音轨缺失（将补静音轨）"],
  ["dot_out_of_range", "打点超出视频时长（合集中将跳过对应位置）"],
  ["zero_length_segment", "零长度片段（已跳过）"],
];

const LISTED_IDS = 5;

function outOfRangeLines(warnings: readonly PlanWarning[], nameOf: (id: string) => string): string[] {
  const idsByVideo = new Map<string, number[]>();
  for (const warning of warnings) {
    if (warning.kind !== "dot_out_of_range") continue;
    const ids = idsByVideo.get(warning.videoId) ?? [];
    ids.push(warning.dotId);
    idsByVideo.set(warning.videoId, ids);
  }
  return [...idsByVideo].map(([videoId, ids]) => {
    const listed = ids.slice(0, LISTED_IDS).join(",");
    const more = ids.length > LISTED_IDS ? "…" : "";
    return `${nameOf(videoId)}: ${ids.length} 个打点（id ${listed}${more}）`;
  });
}

function lineOf(warning: PlanWarning, nameOf: (id: string) => string): string {
  switch (warning.kind) {
    case "spec_mismatch":
      return `${nameOf(warning.videoId)}: ${warning.reasons.join("; ")}`;
    case "silent_audio_padding":
      return nameOf(warning.videoId);
    case "zero_length_segment":
      return `${nameOf(warning.videoId)} · dot ${warning.dotId}`;
    case "dot_out_of_range":
      return "";
  }
}

/** Groups without warnings are left out; a video no longer in the list is named by its id. */
export function groupWarnings(warnings: readonly PlanWarning[], videos: readonly VideoSource[]): WarningGroup[] {
  const nameOf = (id: string) => videos.find((video) => video.id === id)?.fileName ?? id;
  const groups: WarningGroup[] = [];
  for (const [kind, title] of TITLES) {
    const ofKind = warnings.filter((warning) => warning.kind === kind);
    if (ofKind.length === 0) continue;
    const lines = kind === "dot_out_of_range" ? outOfRangeLines(ofKind, nameOf) : ofKind.map((w) => lineOf(w, nameOf));
    groups.push({ kind, title, lines });
  }
  return groups;
}
