import { openInFileManager } from "../../host";
import { useAppStore } from "../../store";
import { Icon } from "../common/Icon";
import { useBringIntoView } from "../common/useBringIntoView";

function openFolder(dirPath: string): void {
  openInFileManager(dirPath).catch((failure: unknown) => console.error("打开目录失败:", failure));
}

export function CompletionPanel() {
  const completed = useAppStore((s) => s.status === "completed");
  const clipCount = useAppStore((s) => s.clipCount);
  const failedCount = useAppStore((s) => s.failedCount);
  const mergedPath = useAppStore((s) => s.mergedPath);
  const outputDir = useAppStore((s) => s.outputDir);
  const reset = useAppStore((s) => s.reset);
  // It replaces the progress panel at the foot of the page and may be taller than it.
  const panel = useBringIntoView<HTMLDivElement>(completed);
  if (!completed) return null;
  return (
    <div
      ref={panel}
      className="space-y-4 rounded-lg border border-green-500/20 bg-green-500/10 p-5 text-center"
      data-testid="completion-panel"
    >
      <Icon className="block text-3xl leading-none">✅</Icon>
      <div>
        <h2 className="font-medium text-green-300">剪辑完成</h2>
        <p className="mt-1 text-sm text-gray-400" data-testid="completion-summary">
          成功生成 {clipCount} 个片段
          {mergedPath !== null && mergedPath !== "" && " + 高光合集"}
          {failedCount > 0 && <span className="text-yellow-400">，{failedCount} 个失败</span>}
        </p>
      </div>
      <div className="flex justify-center gap-3">
        <button
          type="button"
          onClick={() => {
            if (outputDir !== null && outputDir !== "") openFolder(outputDir);
          }}
          className="rounded-lg border border-green-500/30 bg-green-500/20 px-6 py-2 text-sm text-green-300 transition-colors hover:bg-green-500/30"
        >
          打开输出目录
        </button>
        <button
          type="button"
          onClick={reset}
          className="rounded-lg border border-gray-700 bg-gray-800 px-4 py-2 text-sm text-gray-300 transition-colors hover:bg-gray-700"
        >
          继续剪辑
        </button>
      </div>
    </div>
  );
}
