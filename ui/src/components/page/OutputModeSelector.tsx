import { hasCommonMarks } from "../../planning";
import { selectRunning, useAppStore } from "../../store";
import { classes } from "../common/classes";
import { offeredModes } from "./outputModes";

export function OutputModeSelector() {
  const segments = useAppStore((s) => s.segments);
  const videos = useAppStore((s) => s.videos);
  const markerData = useAppStore((s) => s.markerData);
  const outputMode = useAppStore((s) => s.outputMode);
  const running = useAppStore(selectRunning);
  const setOutputMode = useAppStore((s) => s.setOutputMode);
  if (segments.length === 0) return null;

  const sharesMarks = markerData !== null && videos.length >= 2 && hasCommonMarks(videos, markerData.dotRecords);
  const modes = offeredModes(segments.length, videos.length, sharesMarks);
  return (
    <div>
      <div className="mb-2 text-xs text-gray-500">输出方式</div>
      <div className="flex" role="group" aria-label="输出方式">
        {modes.map((mode, index) => {
          const selected = mode.value === outputMode;
          return (
            <button
              key={mode.value}
              type="button"
              title={mode.description}
              aria-pressed={selected}
              disabled={running}
              onClick={() => setOutputMode(mode.value)}
              className={classes(
                "flex-1 border px-3 py-2 text-xs transition-colors disabled:cursor-not-allowed disabled:opacity-50",
                index === 0 ? "rounded-l-lg" : "-ml-px",
                index === modes.length - 1 && "rounded-r-lg",
                selected
                  ? mode.value === "multi_angle_merged"
                    ? "relative border-violet-500/30 bg-violet-600/20 text-violet-300"
                    : "relative border-blue-500/30 bg-blue-600/20 text-blue-300"
                  : "border-gray-800 text-gray-500 enabled:hover:text-gray-300",
              )}
            >
              {mode.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}
