import { useAppStore } from "../../store";
import { MultiAngleTable } from "./MultiAngleTable";
import { SegmentTable } from "./SegmentTable";

export function ClipPreview() {
  const markerData = useAppStore((s) => s.markerData);
  const segments = useAppStore((s) => s.segments);
  const videos = useAppStore((s) => s.videos);
  const plan = useAppStore((s) => s.multiAnglePlan);
  const outputMode = useAppStore((s) => s.outputMode);
  if (markerData === null || segments.length === 0) return null;

  const multiAngle = videos.length >= 2 && plan !== null;
  let summary: string;
  if (!multiAngle) summary = `${segments.length} 个片段`;
  else if (outputMode === "multi_angle_merged") summary = `${plan.segments.length} 个合集片段（交错）`;
  else summary = `各机位共 ${segments.length} 个片段`;

  return (
    <section className="space-y-2" data-testid="clip-preview">
      <div className="flex items-baseline justify-between gap-2">
        <h2 className="text-sm font-medium text-gray-300">剪辑预览</h2>
        <span className="text-xs text-gray-500" data-testid="preview-summary">
          {markerData.totalDots} 个打点 → {summary}
        </span>
      </div>
      {multiAngle ? (
        <MultiAngleTable marks={markerData.dotRecords} videos={videos} plan={plan} />
      ) : (
        <SegmentTable segments={segments} speed={videos[0]?.playbackSpeed ?? 1} />
      )}
    </section>
  );
}
