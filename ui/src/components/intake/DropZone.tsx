import type { ReactNode } from "react";
import { classes } from "../common/classes";

interface DropZoneProps {
  disabled: boolean;
  highlighted: boolean;
  label: string;
  children: ReactNode;
}

/**
 * The dashed frame of an intake panel; lit while a matching file is dragged over the window.
 * It has no padding of its own: the panel inside fills it to the border, so every point that
 * shows the pointing hand belongs to the panel's click area.
 */
export function DropZone({ disabled, highlighted, label, children }: DropZoneProps) {
  return (
    <section
      aria-label={label}
      data-highlighted={highlighted}
      data-disabled={disabled}
      className={classes(
        "rounded-xl border-2 border-dashed transition-all duration-200",
        highlighted ? "border-blue-400 bg-blue-500/10" : "border-gray-700 bg-gray-900/50 hover:border-gray-500",
        disabled ? "cursor-not-allowed opacity-50" : "cursor-pointer",
      )}
    >
      {children}
    </section>
  );
}
