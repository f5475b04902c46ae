import { useAppStore } from "../../store";
import { useBringIntoView } from "../common/useBringIntoView";

/** Percent of the bar that is filled, 0 to 100. */
export function progressPercent(current: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.max(0, Math.round((current / total) * 100)));
}

export function ProgressPanel() {
  const progress = useAppStore((s) => s.progress);
  // It takes the start button's place at the foot of a page that may be taller than the window.
  const panel = useBringIntoView<HTMLDivElement>(progress !== null);
  if (progress === null) return null;
  const percent = progressPercent(progress.current, progress.total);
  return (
    <div ref={panel} className="space-y-3 rounded-lg border border-gray-800 bg-gray-900/50 p-4" data-testid="progress-panel">
      <div className="flex items-center gap-2 text-sm">
        <span className="min-w-0 flex-1 truncate">
          <span className="text-gray-300">正在剪辑</span>
          <span className="text-blue-400">「{progress.action}」</span>
        </span>
        <span className="shrink-0 font-mono text-xs text-gray-500">
          {progress.current} / {progress.total}
        </span>
      </div>
      <div
        className="h-2 w-full overflow-hidden rounded-full bg-gray-800"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div
          className="h-full rounded-full bg-linear-to-r from-blue-500 to-blue-400 transition-[width] duration-300 ease-out"
          style={{ width: `${percent}%` }}
        />
      </div>
      <p className="text-center text-xs text-gray-600">请勿关闭窗口，大视频可能需要一些时间...</p>
    </div>
  );
}
