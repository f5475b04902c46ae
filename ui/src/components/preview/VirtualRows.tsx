import { useVirtualizer } from "@tanstack/react-virtual";
import { useRef, type ReactNode } from "react";
import { classes } from "../common/classes";

interface VirtualRowsProps {
  count: number;
  /** The area scrolls vertically beyond this height. */
  maxHeight: number;
  /** A first guess of a row's height; each drawn row is measured. */
  estimatedRowHeight: number;
  rowTestId: string;
  renderRow(index: number): ReactNode;
}

/**
 * The rows of a preview table in a scrolling area, of which only those in view (and a few
 * around them) are drawn: a marker file may hold many thousands of marks.
 */
export function VirtualRows({ count, maxHeight, estimatedRowHeight, rowTestId, renderRow }: VirtualRowsProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize: () => estimatedRowHeight,
    overscan: 6,
  });
  return (
    <div ref={scroller} className="overflow-y-auto" style={{ maxHeight }}>
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => (
          <div
            key={item.key}
            ref={virtualizer.measureElement}
            data-index={item.index}
            data-testid={rowTestId}
            className={classes(
              "absolute left-0 top-0 w-full hover:bg-gray-800/30",
              item.index < count - 1 && "border-b border-gray-800/50",
            )}
            style={{ transform: `translateY(${item.start}px)` }}
          >
            {renderRow(item.index)}
          </div>
        ))}
      </div>
    </div>
  );
}
