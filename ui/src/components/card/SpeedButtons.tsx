import { PLAYBACK_SPEEDS } from "../../records";
import { classes } from "../common/classes";
import { speedLabel } from "../../text";

const EXTREME_SPEED_HINT = "极端倍速可能造成轻微音频失真";

interface SpeedButtonsProps {
  speed: number;
  disabled: boolean;
  onChoose(speed: number): void;
}

export function SpeedButtons({ speed, disabled, onChoose }: SpeedButtonsProps) {
  return (
    <div className="flex items-center gap-0.5" role="group" aria-label="倍速">
      {PLAYBACK_SPEEDS.map((choice) => {
        const selected = choice === speed;
        return (
          <button
            key={choice}
            type="button"
            disabled={disabled}
            aria-pressed={selected}
            title={choice === 0.25 || choice === 4 ? EXTREME_SPEED_HINT : undefined}
            onClick={() => onChoose(choice)}
            className={classes(
              "rounded border px-1.5 py-0.5 font-mono text-[11px] transition-colors disabled:cursor-not-allowed disabled:opacity-50",
              selected
                ? "border-violet-500/30 bg-violet-500/20 text-violet-200"
                : "border-transparent text-gray-500 enabled:hover:text-gray-300",
            )}
          >
            {speedLabel(choice)}
          </button>
        );
      })}
    </div>
  );
}
