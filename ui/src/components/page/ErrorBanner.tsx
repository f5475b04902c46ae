import { useAppStore } from "../../store";
import { useBringIntoView } from "../common/useBringIntoView";

/** The one shown error; its text may hold line breaks (the FFmpeg check's does) and keeps them. */
export function ErrorBanner() {
  const error = useAppStore((s) => s.error);
  const clearError = useAppStore((s) => s.clearError);
  // The banner sits at the top of a page that may be scrolled down to the
  // start button: bring each new error into view.
  const banner = useBringIntoView<HTMLDivElement>(error);
  if (error === null) return null;
  return (
    <div ref={banner} role="alert" className="flex items-start gap-2 rounded-lg border border-red-500/20 bg-red-500/10 px-4 py-3 text-sm">
      <span className="text-red-400">⚠</span>
      <p className="min-w-0 flex-1 whitespace-pre-wrap break-words text-red-300" data-testid="error-message">
        {error.message}
      </p>
      <button type="button" aria-label="关闭" onClick={clearError} className="leading-none text-gray-500 hover:text-gray-300">
        ×
      </button>
    </div>
  );
}
