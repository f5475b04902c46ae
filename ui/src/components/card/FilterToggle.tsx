interface FilterToggleProps {
  title: string;
  summary: string;
  open: boolean;
  disabled: boolean;
  onToggle(): void;
}

/** "▶ 动作筛选 · 已选 3/5": opens or closes a row of chips. */
export function FilterToggle({ title, summary, open, disabled, onToggle }: FilterToggleProps) {
  return (
    <button
      type="button"
      disabled={disabled}
      aria-expanded={open}
      onClick={onToggle}
      className="flex w-full items-center gap-1.5 text-left text-xs text-gray-400 enabled:hover:text-gray-200 disabled:cursor-not-allowed disabled:opacity-50"
    >
      <span className="w-3 text-[10px] text-gray-500">{open ? "▼" : "▶"}</span>
      <span>
        {title} · 已选 {summary}
      </span>
    </button>
  );
}
