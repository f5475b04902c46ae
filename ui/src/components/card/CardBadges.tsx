import type { VideoSource } from "../../records";
import { isSpeedChanged, speedLabel } from "../../text";
import { formatBadgeLook, formatSummary } from "./formatBadge";
import { classes } from "../common/classes";

const BADGE = "whitespace-nowrap rounded px-1.5 py-px text-[11px] leading-4";

interface CardBadgesProps {
  video: VideoSource;
  isBaseline: boolean;
  mismatchReasons: readonly string[];
}

/** Format, rotation and speed of a video, as small tinted labels. */
export function CardBadges({ video, isBaseline, mismatchReasons }: CardBadgesProps) {
  const look = formatBadgeLook(isBaseline, mismatchReasons);
  return (
    <>
      <span className={classes(BADGE, look.colors)} title={look.tooltip} data-testid="format-badge">
        {look.prefix}
        {formatSummary(video)}
      </span>
      {video.rotation !== 0 && <span className={classes(BADGE, "bg-amber-500/15 text-amber-300")}>rotation {video.rotation}°</span>}
      {isSpeedChanged(video.playbackSpeed) && (
        <span className={classes(BADGE, "bg-violet-500/20 text-violet-300")}>{speedLabel(video.playbackSpeed)}</span>
      )}
    </>
  );
}
