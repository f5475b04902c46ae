import { openInFileManager } from "../../host";
import { useAppStore, type AppStateFields } from "../../store";
import { Icon } from "../common/Icon";
import { useBringIntoView } from "../common/useBringIntoView";
import { clipFailureLabel, mergeFailureLabel, oneLine } from "./completionTexts";

function openFolder(dirPath: string): void {
  openInFileManager(dirPath).catch((failure: unknown) => console.error("打开目录失败:", failure));
}

/** One line in the warning colour; the whole reason on hover and when opened. */
function ProblemLine({ label, reason, testId }: { label: string; reason: string; testId: string }) {
  return (
    <details className="text-left text-xs text-yellow-400" data-testid={testId}>
      <summary className="cursor-pointer truncate" title={reason}>
        {label}
        {oneLine(reason)}
      </summary>
      <pre className="mt-1 max-h-40 overflow-auto rounded bg-gray-950/60 p-2 font-mono break-all whitespace-pre-wrap text-gray-300">
        {reason}
      </pre>
    </details>
  );
}

type ReportFields = Pick<AppStateFields, "clipCount" | "failedCount" | "mergedPath" | "firstClipFailure" | "mergeFailures">;

/** What the run made, and what it could not make with the first reason why. */
export function CompletionReport({ clipCount, failedCount, mergedPath, firstClipFailure, mergeFailures }: ReportFields) {
  return (
    <div>
      <h2 className="font-medium text-green-300">剪辑完成</h2>
      <p className="mt-1 text-sm text-gray-400" data-testid="completion-summary">
        成功生成 {clipCount} 个片段
        {mergedPath !== null && mergedPath !== "" && " + 高光合集"}
        {failedCount > 0 && <span className="text-yellow-400">，{failedCount} 个失败</span>}
      </p>
      {(mergeFailures.length > 0 || (failedCount > 0 && firstClipFailure !== null)) && (
        <div className="mt-3 space-y-1">
          {mergeFailures.map((problem) => (
            <ProblemLine key={problem.what} label={mergeFailureLabel(problem)} reason={problem.reason} testId="merge-failure" />
          ))}
          {failedCount > 0 && firstClipFailure !== null && (
            <ProblemLine label={clipFailureLabel(firstClipFailure)} reason={firstClipFailure.reason} testId="clip-failure" />
          )}
        </div>
      )}
    </div>
  );
}

export function CompletionPanel() {
  const completed = useAppStore((s) => s.status === "completed");
  const clipCount = useAppStore((s) => s.clipCount);
  const failedCount = useAppStore((s) => s.failedCount);
  const mergedPath = useAppStore((s) => s.mergedPath);
  const outputDir = useAppStore((s) => s.outputDir);
  const firstClipFailure = useAppStore((s) => s.firstClipFailure);
  const mergeFailures = useAppStore((s) => s.mergeFailures);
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
      <CompletionReport
        clipCount={clipCount}
        failedCount={failedCount}
        mergedPath={mergedPath}
        firstClipFailure={firstClipFailure}
        mergeFailures={mergeFailures}
      />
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
