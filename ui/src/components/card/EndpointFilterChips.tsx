import type { VideoSource } from "../../records";
import { selectRunning, useAppStore } from "../../store";
import { endpointCounts, totalCount } from "./chipCounts";
import { ALL_SELECTED_LOOK, Chip, DEVICE_SELECTED_LOOK, NEUTRAL_LOOK } from "./Chip";
import { Icon } from "../common/Icon";
import { deviceKindIcon, endpointLabel } from "./devices";

/** One chip per marking device, with the number of marks each keeps for this video. */
export function EndpointFilterChips({ video }: { video: VideoSource }) {
  const markerData = useAppStore((s) => s.markerData);
  const availableEndpoints = useAppStore((s) => s.availableEndpoints);
  const running = useAppStore(selectRunning);
  const selectAll = useAppStore((s) => s.selectAllVideoEndpoints);
  const toggle = useAppStore((s) => s.toggleVideoEndpoint);
  if (markerData === null || availableEndpoints.length < 2) return null;
  const counts = endpointCounts(markerData.dotRecords, video.selectedActions);
  const { selectedEndpoints } = video;
  return (
    <div className="flex flex-wrap gap-1.5" role="group" aria-label="设备筛选">
      <Chip
        selected={selectedEndpoints === null}
        disabled={running}
        look={selectedEndpoints === null ? ALL_SELECTED_LOOK : NEUTRAL_LOOK}
        onPress={() => selectAll(video.id)}
      >
        全部 ({totalCount(counts)})
      </Chip>
      {availableEndpoints.map((option) => {
        const selected = selectedEndpoints === null || selectedEndpoints.has(option.endpointId);
        return (
          <Chip
            key={option.endpointId}
            selected={selected}
            disabled={running}
            look={selected ? DEVICE_SELECTED_LOOK : NEUTRAL_LOOK}
            onPress={() => toggle(video.id, option.endpointId)}
          >
            <Icon>{deviceKindIcon(option.deviceType)}</Icon> {endpointLabel(option.endpointId, availableEndpoints)} (
            {counts.get(option.endpointId) ?? 0})
          </Chip>
        );
      })}
    </div>
  );
}
