import { useEffect, useState } from "react";
import { MAX_SECONDS, readDecimal, secondsFieldProblem, storableSeconds } from "./secondsText";

interface SecondsInputProps {
  value: number;
  disabled: boolean;
  label: string;
  onStore(value: number): void;
}

/**
 * Seconds kept before or after a mark. Every valid number from 0 to 60 is stored at once; any
 * other text is marked while it is typed, and when the focus leaves the field shows the value
 * the plan uses.
 */
export function SecondsInput({ value, disabled, label, onStore }: SecondsInputProps) {
  const [text, setText] = useState(() => String(value));
  // A stored value that the text does not already say (a change from elsewhere) replaces it;
  // "2." while typing 2.5 stays as typed.
  useEffect(() => {
    setText((current) => (readDecimal(current) === value ? current : String(value)));
  }, [value]);
  const problem = secondsFieldProblem(text, value);
  return (
    <input
      type="number"
      min={0}
      max={MAX_SECONDS}
      step="any"
      aria-label={label}
      aria-invalid={problem !== null}
      title={problem ?? undefined}
      value={text}
      disabled={disabled}
      onChange={(event) => {
        const typed = event.target.value;
        setText(typed);
        const seconds = storableSeconds(typed);
        if (seconds !== null) onStore(seconds);
      }}
      onBlur={() => setText(String(value))}
      className={`w-14 rounded border bg-gray-800 px-1 py-0.5 text-center text-xs text-gray-100 outline-none disabled:cursor-not-allowed disabled:opacity-50 ${
        problem === null ? "border-gray-700 focus:border-blue-500" : "border-red-500"
      }`}
    />
  );
}
