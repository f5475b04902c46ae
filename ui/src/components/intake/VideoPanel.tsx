import { pickAndAddVideo } from "../../intake";
import { deriveTarget, specMismatchReasons } from "../../planning";
import type { VideoSource } from "../../records";
import { selectRunning, useAppStore } from "../../store";
import { VideoCard } from "../card/VideoCard";
import { Icon } from "../common/Icon";

// The padding is inside the click area, so it reaches the frame; the column stays 140 px high.
const CLICK_AREA = "flex min-h-[164px] w-full flex-col items-center justify-center gap-2 p-3 text-center disabled:cursor-not-allowed";

/** Mismatch reasons per card: every video after the first, against the common target. */
function mismatchReasonsOf(videos: readonly VideoSource[]): string[][] {
  if (videos.length === 0) return [];
  const target = deriveTarget(videos);
  return videos.map((video, index) => (index === 0 ? [] : specMismatchReasons(video, target)));
}

export function VideoPanel() {
  const videos = useAppStore((s) => s.videos);
  const running = useAppStore(selectRunning);

  if (videos.length === 0) {
    return (
      <button type="button" className={CLICK_AREA} disabled={running} onClick={() => void pickAndAddVideo()}>
        <Icon className="text-[30px] leading-none opacity-50">🎬</Icon>
        <span className="text-sm text-gray-400">选择或拖入视频文件</span>
        <span className="text-xs text-gray-600">可添加多个视频生成多视角合集</span>
      </button>
    );
  }

  const reasons = mismatchReasonsOf(videos);
  return (
    <div className="flex cursor-default flex-col gap-2 p-3">
      {videos.map((video, index) => (
        <VideoCard
          key={video.id}
          video={video}
          index={index}
          total={videos.length}
          isBaseline={index === 0 && videos.length >= 2}
          mismatchReasons={reasons[index] ?? []}
        />
      ))}
      <button
        type="button"
        disabled={running}
        onClick={() => void pickAndAddVideo()}
        className="w-full rounded-lg border border-dashed border-gray-700 py-2 text-xs text-gray-500 transition-colors enabled:hover:border-gray-600 enabled:hover:text-gray-300 disabled:cursor-not-allowed disabled:opacity-50"
      >
        + 添加视频
      </button>
    </div>
  );
}
