import { actionBadgeColors } from "./actionColors";
import { classes } from "./classes";

/** An action name as a small pill in its hue. */
export function ActionPill({ action }: { action: string }) {
  return (
    <span
      className={classes("inline-block max-w-full truncate rounded-full px-2 py-0.5 text-xs", actionBadgeColors(action))}
      title={action}
    >
      {action}
    </span>
  );
}
