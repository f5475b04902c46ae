import { useMemo } from "react";
import { firstMarksOfIds } from "../../planning";
import type { DotRecord, MultiAnglePlan, VideoSource } from "../../records";
import { angleLetter, formatClock, isSpeedChanged, spedUpSeconds } from "../../text";
import { ActionPill } from "../common/ActionPill";
import { angleCellReaders, type AngleCellContent } from "./angleCells";
import { VirtualRows } from "./VirtualRows";

const MIN_FLEX_COLUMN = 120;

function AngleCell({ content, video }: { content: AngleCellContent; video: VideoSource }) {
  if (content.kind === "deselected") {
    return (
      <span className="text-gray-700/60" title="该机位未选中此动作/设备">
        --
      </span>
    );
  }
  if (content.kind === "not_cut") {
    return (
      <span className="text-gray-700" title="该机位时长不足，此打点未参与剪辑">
        ——
      </span>
    );
  }
  const { segment } = content;
  const merged = segment.sourceDotIds.length > 1;
  return (
    <span className="font-mono text-gray-500" title={merged ? `合并 dot ${segment.sourceDotIds.join(",")}` : undefined}>
      {formatClock(segment.startMs)}-{formatClock(segment.endMs)}
      {isSpeedChanged(video.playbackSpeed) && (
        <span className="ml-1 text-violet-400/80">→ {spedUpSeconds(segment.endMs - segment.startMs, video.playbackSpeed)}</span>
      )}
      {merged && <span className="ml-1 text-gray-600">×{segment.sourceDotIds.length}</span>}
    </span>
  );
}

interface MultiAngleTableProps {
  /** The marks the plan was made from. */
  marks: readonly DotRecord[];
  videos: readonly VideoSource[];
  plan: MultiAnglePlan;
}

/** Every mark of the file against every angle: its segment there, or why it has none. */
export function MultiAngleTable({ marks, videos, plan }: MultiAngleTableProps) {
  const firstOfIds = useMemo(() => firstMarksOfIds(marks), [marks]);
  const cellReaders = useMemo(() => angleCellReaders(plan, videos, marks, firstOfIds), [plan, videos, marks, firstOfIds]);
  const flex = `minmax(${MIN_FLEX_COLUMN}px,1fr)`;
  const columns = `40px ${flex} 100px repeat(${videos.length}, ${flex})`;
  // Below this width the table scrolls sideways instead of squeezing the angle columns.
  const minWidth = 40 + 100 + (videos.length + 1) * MIN_FLEX_COLUMN + (videos.length + 2) * 8 + 24;
  const grid = { gridTemplateColumns: columns } as const;
  return (
    <div className="overflow-x-auto rounded-lg border border-gray-800 bg-gray-900/50" data-testid="multi-angle-table">
      <div style={{ minWidth }}>
        <div className="grid items-center gap-2 border-b border-gray-800 px-3 py-2 text-xs text-gray-500" style={grid}>
          <span>#</span>
          <span>动作</span>
          <span>打点时间</span>
          {videos.map((video, index) => (
            <span key={video.id} className="font-mono">
              {angleLetter(index)}
            </span>
          ))}
        </div>
        <VirtualRows
          count={marks.length}
          maxHeight={280}
          estimatedRowHeight={33}
          rowTestId="angle-row"
          renderRow={(row) => {
            const mark = marks[row]!;
            return (
              <div className="grid items-center gap-2 px-3 py-1.5 text-xs" style={grid}>
                <span className="text-gray-600">{row + 1}</span>
                <span className="min-w-0">
                  <ActionPill action={mark.action} />
                </span>
                <span className="font-mono text-gray-400">{formatClock(mark.recordingTimeMs)}</span>
                {videos.map((video, v) => (
                  <span key={video.id} className="min-w-0">
                    <AngleCell content={cellReaders[v]!(row)} video={video} />
                  </span>
                ))}
              </div>
            );
          }}
        />
      </div>
    </div>
  );
}
