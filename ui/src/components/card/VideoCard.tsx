import { useState } from "react";
import type { VideoSource } from "../../records";
import { selectRunning, useAppStore } from "../../store";
import { angleLetter, formatDurationLabel } from "../../text";
import { Icon } from "../common/Icon";
import { ActionFilterChips } from "./ActionFilterChips";
import { CardBadges } from "./CardBadges";
import { selectedOfTotal } from "./chipCounts";
import { EndpointFilterChips } from "./EndpointFilterChips";
import { FilterToggle } from "./FilterToggle";
import { SecondsInput } from "./SecondsInput";
import { SpeedButtons } from "./SpeedButtons";

export interface VideoCardProps {
  video: VideoSource;
  index: number;
  total: number;
  isBaseline: boolean;
  mismatchReasons: readonly string[];
}

const SQUARE_BUTTON =
  "flex h-6 w-6 items-center justify-center rounded text-xs text-gray-500 transition-colors enabled:hover:bg-gray-800 disabled:cursor-not-allowed disabled:opacity-30";

/** One video of the list: its name and format, its cut settings, speed and selections. */
export function VideoCard({ video, index, total, isBaseline, mismatchReasons }: VideoCardProps) {
  const running = useAppStore(selectRunning);
  const availableActions = useAppStore((s) => s.availableActions);
  const availableEndpoints = useAppStore((s) => s.availableEndpoints);
  const moveUp = useAppStore((s) => s.moveVideoUp);
  const moveDown = useAppStore((s) => s.moveVideoDown);
  const remove = useAppStore((s) => s.removeVideo);
  const updateSettings = useAppStore((s) => s.updateVideoClipSettings);
  const setSpeed = useAppStore((s) => s.setVideoPlaybackSpeed);
  const [actionsOpen, setActionsOpen] = useState(false);
  const [devicesOpen, setDevicesOpen] = useState(false);

  return (
    <div className="divide-y divide-gray-800 rounded-lg border border-gray-800 bg-gray-900/40 text-left" data-testid="video-card">
      <div className="flex items-start gap-2 px-3 py-2">
        <span className="pt-0.5 font-mono text-xs text-gray-500" data-testid="angle-letter">
          {angleLetter(index)}
        </span>
        <Icon className="pt-px text-sm">🎬</Icon>
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm text-gray-200" title={video.fileName} data-testid="video-name">
            {video.fileName}
          </div>
          <div className="mt-1 flex flex-wrap items-center gap-1.5 text-[11px]">
            <span className="text-gray-500">{formatDurationLabel(video.durationMs)}</span>
            <CardBadges video={video} isBaseline={isBaseline} mismatchReasons={mismatchReasons} />
          </div>
        </div>
        <div className="flex shrink-0 gap-1">
          <button
            type="button"
            title="上移"
            aria-label="上移"
            className={SQUARE_BUTTON}
            disabled={running || index === 0}
            onClick={() => moveUp(video.id)}
          >
            ↑
          </button>
          <button
            type="button"
            title="下移"
            aria-label="下移"
            className={SQUARE_BUTTON}
            disabled={running || index === total - 1}
            onClick={() => moveDown(video.id)}
          >
            ↓
          </button>
          <button
            type="button"
            title="移除"
            aria-label="移除"
            className={`${SQUARE_BUTTON} enabled:hover:text-red-400`}
            disabled={running}
            onClick={() => remove(video.id)}
          >
            ✕
          </button>
        </div>
      </div>

      <div className="flex flex-wrap items-center gap-x-3 gap-y-2 px-3 py-2 text-xs text-gray-400">
        <label className="flex items-center gap-1">
          前
          <SecondsInput
            label="前"
            value={video.preSeconds}
            disabled={running}
            onStore={(seconds) => updateSettings(video.id, { preSeconds: seconds })}
          />
          秒
        </label>
        <label className="flex items-center gap-1">
          后
          <SecondsInput
            label="后"
            value={video.postSeconds}
            disabled={running}
            onStore={(seconds) => updateSettings(video.id, { postSeconds: seconds })}
          />
          秒
        </label>
        <div className="ml-auto flex items-center gap-1.5">
          <span>倍速</span>
          <SpeedButtons speed={video.playbackSpeed} disabled={running} onChoose={(speed) => setSpeed(video.id, speed)} />
        </div>
      </div>

      {availableActions.length >= 2 && (
        <div className="space-y-2 px-3 py-2">
          <FilterToggle
            title="动作筛选"
            summary={selectedOfTotal(video.selectedActions, availableActions.length)}
            open={actionsOpen}
            disabled={running}
            onToggle={() => setActionsOpen((open) => !open)}
          />
          {actionsOpen && <ActionFilterChips video={video} />}
        </div>
      )}

      {availableEndpoints.length >= 2 && (
        <div className="space-y-2 px-3 py-2">
          <FilterToggle
            title="设备筛选"
            summary={selectedOfTotal(video.selectedEndpoints, availableEndpoints.length)}
            open={devicesOpen}
            disabled={running}
            onToggle={() => setDevicesOpen((open) => !open)}
          />
          {devicesOpen && <EndpointFilterChips video={video} />}
        </div>
      )}
    </div>
  );
}
