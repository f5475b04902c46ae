import { useAppStore } from "../../store";
import { classes } from "../common/classes";
import { startButtonLabel } from "./startButtonLabel";

interface StartButtonProps {
  canStart: boolean;
  onStart(): void;
}

export function StartButton({ canStart, onStart }: StartButtonProps) {
  const ffmpegReady = useAppStore((s) => s.ffmpegReady);
  const segments = useAppStore((s) => s.segments);
  const videoCount = useAppStore((s) => s.videos.length);
  const outputMode = useAppStore((s) => s.outputMode);
  const interleavedCount = useAppStore((s) => s.multiAnglePlan?.segments.length ?? 0);

  let label: string;
  if (!ffmpegReady) label = "请先安装 FFmpeg";
  else if (segments.length === 0) label = "请选择视频和打点文件";
  else label = startButtonLabel(outputMode, videoCount, outputMode === "multi_angle_merged" ? interleavedCount : segments.length);

  return (
    <button
      type="button"
      disabled={!canStart}
      onClick={onStart}
      data-testid="start-button"
      className={classes(
        "w-full rounded-lg py-3 text-sm font-medium transition-colors",
        canStart ? "bg-blue-600 text-white shadow-lg shadow-blue-500/20 hover:bg-blue-500" : "cursor-not-allowed bg-gray-800 text-gray-600",
      )}
    >
      {label}
    </button>
  );
}
