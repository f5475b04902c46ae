// Action colours as literal Tailwind class names (the class scanner only sees whole names).
import { actionHue, type ActionHue } from "../../palette";

export interface ChipLook {
  selected: string;
  unselected: string;
}

const CHIP_LOOKS: Readonly<Record<ActionHue, ChipLook>> = {
  red: { selected: "bg-red-500/25 border-red-500/50 text-red-300", unselected: "bg-red-500/5 border-red-500/15 text-red-400/40" },
  green: {
    selected: "bg-green-500/25 border-green-500/50 text-green-300",
    unselected: "bg-green-500/5 border-green-500/15 text-green-400/40",
  },
  yellow: {
    selected: "bg-yellow-500/25 border-yellow-500/50 text-yellow-300",
    unselected: "bg-yellow-500/5 border-yellow-500/15 text-yellow-400/40",
  },
  blue: {
    selected: "bg-blue-500/25 border-blue-500/50 text-blue-300",
    unselected: "bg-blue-500/5 border-blue-500/15 text-blue-400/40",
  },
  purple: {
    selected: "bg-purple-500/25 border-purple-500/50 text-purple-300",
    unselected: "bg-purple-500/5 border-purple-500/15 text-purple-400/40",
  },
  orange: {
    selected: "bg-orange-500/25 border-orange-500/50 text-orange-300",
    unselected: "bg-orange-500/5 border-orange-500/15 text-orange-400/40",
  },
  gray: {
    selected: "bg-gray-500/25 border-gray-500/50 text-gray-300",
    unselected: "bg-gray-500/5 border-gray-500/15 text-gray-400/40",
  },
};

const BADGE_LOOKS: Readonly<Record<ActionHue, string>> = {
  red: "bg-red-500/20 text-red-400",
  green: "bg-green-500/20 text-green-400",
  yellow: "bg-yellow-500/20 text-yellow-400",
  blue: "bg-blue-500/20 text-blue-400",
  purple: "bg-purple-500/20 text-purple-400",
  orange: "bg-orange-500/20 text-orange-400",
  gray: "bg-gray-500/20 text-gray-400",
};

/** The selected and unselected looks of an action's filter chip. */
export function actionChipColors(action: string): ChipLook {
  return CHIP_LOOKS[actionHue(action)];
}

/** The pill of an action in the preview tables. */
export function actionBadgeColors(action: string): string {
  return BADGE_LOOKS[actionHue(action)];
}
