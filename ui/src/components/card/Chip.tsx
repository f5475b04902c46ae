import type { ReactNode } from "react";
import { classes } from "../common/classes";

interface ChipProps {
  selected: boolean;
  disabled: boolean;
  look: string;
  onPress(): void;
  children: ReactNode;
}

/** A small rounded pill of a selection row. */
export function Chip({ selected, disabled, look, onPress, children }: ChipProps) {
  return (
    <button
      type="button"
      disabled={disabled}
      aria-pressed={selected}
      onClick={onPress}
      className={classes("rounded-full border px-2 py-0.5 text-xs transition-colors disabled:cursor-not-allowed disabled:opacity-50", look)}
    >
      {children}
    </button>
  );
}

/** Looks of the "全部" chip and of the device chips. */
export const ALL_SELECTED_LOOK = "border-white/25 bg-white/10 text-gray-200";
export const NEUTRAL_LOOK = "border-white/10 bg-white/3 text-gray-500 enabled:hover:text-gray-400";
export const DEVICE_SELECTED_LOOK = "border-cyan-500/40 bg-cyan-500/20 text-cyan-300";
