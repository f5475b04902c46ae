import type { ClipSegment, SegmentList } from "../../records";
import { formatClock, formatDurationLabel, isSpeedChanged, spedUpSeconds } from "../../text";
import { ActionPill } from "../common/ActionPill";
import { VirtualRows } from "./VirtualRows";

const COLUMNS = "grid grid-cols-[40px_minmax(0,1fr)_100px_100px_80px] items-center gap-2";

function SegmentRow({ segment, index, speed }: { segment: ClipSegment; index: number; speed: number }) {
  const lengthMs = segment.endMs - segment.startMs;
  return (
    <div className={`${COLUMNS} px-3 py-1.5 text-xs`}>
      <span className="text-gray-600">{index + 1}</span>
      <span className="flex min-w-0 items-center gap-1">
        <ActionPill action={segment.actionType} />
        {segment.actionCount > 1 && <span className="text-gray-600">×{segment.actionCount}</span>}
      </span>
      <span className="font-mono text-gray-400">{formatClock(segment.dotTimeMs)}</span>
      <span className="whitespace-nowrap font-mono text-[11px] text-gray-500">
        {formatClock(segment.startMs)}-{formatClock(segment.endMs)}
      </span>
      <span className="text-right text-gray-500">
        {formatDurationLabel(lengthMs)}
        {isSpeedChanged(speed) && <span className="block text-violet-400/80">→ {spedUpSeconds(lengthMs, speed)}</span>}
      </span>
    </div>
  );
}

/** The plan of a single video, one row per segment. */
export function SegmentTable({ segments, speed }: { segments: SegmentList; speed: number }) {
  return (
    <div className="rounded-lg border border-gray-800 bg-gray-900/50" data-testid="segment-table">
      <div className={`${COLUMNS} border-b border-gray-800 px-3 py-2 text-xs text-gray-500`}>
        <span>#</span>
        <span>动作</span>
        <span>打点时间</span>
        <span>片段范围</span>
        <span className="text-right">时长</span>
      </div>
      <VirtualRows
        count={segments.length}
        maxHeight={240}
        estimatedRowHeight={33}
        rowTestId="segment-row"
        renderRow={(index) => <SegmentRow segment={segments.at(index)!} index={index} speed={speed} />}
      />
    </div>
  );
}
