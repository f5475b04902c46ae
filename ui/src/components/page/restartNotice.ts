import { useEffect, useRef } from "react";
import { replacesACutOffPage } from "../../host";
import { useAppStore } from "../../store";

/** Said when the page was loaded afresh after its web process died during calls: a run was cut off. */
export const PAGE_RESTARTED_TEXT =
  "页面已重新加载：显示页面的进程意外退出，进行中的剪辑被中断。已生成的片段仍保留在输出目录中，合集可能未生成。";

/** Shows the notice once, when the root view first mounts on such a page. */
export function useRestartNoticeOnce(): void {
  const shown = useRef(false);
  useEffect(() => {
    if (shown.current) return;
    shown.current = true;
    if (replacesACutOffPage()) useAppStore.getState().setError({ code: "PAGE_RESTARTED", message: PAGE_RESTARTED_TEXT });
  }, []);
}
