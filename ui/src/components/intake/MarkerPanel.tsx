import { pickAndImportMarker } from "../../intake";
import { selectRunning, useAppStore } from "../../store";
import { Icon } from "../common/Icon";

export function MarkerPanel() {
  const fileName = useAppStore((s) => s.markerFileName);
  const markerData = useAppStore((s) => s.markerData);
  const running = useAppStore(selectRunning);
  const loaded = fileName !== null && fileName !== "";

  return (
    <button
      type="button"
      disabled={running}
      onClick={() => void pickAndImportMarker()}
      // The padding is inside the click area, so it reaches the frame; the column stays 140 px high.
      className="flex min-h-[164px] w-full min-w-0 flex-col items-center justify-center gap-2 p-3 text-center disabled:cursor-not-allowed"
    >
      {loaded ? (
        <>
          <Icon className="text-2xl leading-none">📍</Icon>
          <span className="w-full truncate text-sm font-medium text-gray-200" title={fileName} data-testid="marker-name">
            {fileName}
          </span>
          {markerData !== null && (
            <span className="text-xs text-gray-500">
              {markerData.totalDots} 个打点 · {markerData.sportType}
            </span>
          )}
          <span className="text-xs text-gray-600">点击或拖入更换</span>
        </>
      ) : (
        <>
          <Icon className="text-[30px] leading-none opacity-50">📍</Icon>
          <span className="text-sm text-gray-400">选择或拖入打点文件</span>
          <span className="text-xs text-gray-600">.tessa / .json / .txt / .csv</span>
        </>
      )}
    </button>
  );
}
