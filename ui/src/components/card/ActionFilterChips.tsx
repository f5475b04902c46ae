import type { VideoSource } from "../../records";
import { selectRunning, useAppStore } from "../../store";
import { actionChipColors } from "../common/actionColors";
import { actionCounts, totalCount } from "./chipCounts";
import { ALL_SELECTED_LOOK, Chip, NEUTRAL_LOOK } from "./Chip";

/** One chip per action of the marker file, with the number of marks each keeps for this video. */
export function ActionFilterChips({ video }: { video: VideoSource }) {
  const markerData = useAppStore((s) => s.markerData);
  const availableActions = useAppStore((s) => s.availableActions);
  const running = useAppStore(selectRunning);
  const selectAll = useAppStore((s) => s.selectAllVideoActions);
  const toggle = useAppStore((s) => s.toggleVideoAction);
  if (markerData === null || availableActions.length < 2) return null;
  const counts = actionCounts(markerData.dotRecords, video.selectedEndpoints);
  const { selectedActions } = video;
  return (
    <div className="flex flex-wrap gap-1.5" role="group" aria-label="动作筛选">
      <Chip
        selected={selectedActions === null}
        disabled={running}
        look={selectedActions === null ? ALL_SELECTED_LOOK : NEUTRAL_LOOK}
        onPress={() => selectAll(video.id)}
      >
        全部 ({totalCount(counts)})
      </Chip>
      {availableActions.map((action) => {
        const selected = selectedActions === null || selectedActions.has(action);
        const look = actionChipColors(action);
        return (
          <Chip
            key={action}
            selected={selected}
            disabled={running}
            look={selected ? look.selected : look.unselected}
            onPress={() => toggle(video.id, action)}
          >
            {action} ({counts.get(action) ?? 0})
          </Chip>
        );
      })}
    </div>
  );
}
