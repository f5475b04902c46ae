import { useEffect, useState } from "react";
import { MAX_SECONDS, readDecimal, storableSeconds, textAfterBlur } from "./secondsText";

interface SecondsInputProps {
  value: number;
  disabled: boolean;
  label: string;
  onStore(value: number): void;
}

/**
 * Seconds kept before or after a mark. The input keeps the text as typed; every valid number
 * from 0 to 60 is stored at once, anything else only stays shown.
 */
export function SecondsInput({ value, disabled, label, onStore }: SecondsInputProps) {
  const [text, setText] = useState(() => String(value));
  // A stored value that the text does not already say (a change from elsewhere) replaces it;
  // "2." while typing 2.5 stays as typed.
  useEffect(() => {
    setText((current) => (readDecimal(current) === value ? current : String(value)));
  }, [value]);
  return (
    <input
      type="number"
      min={0}
      max={MAX_SECONDS}
      step="any"
      aria-label={label}
      value={text}
      disabled={disabled}
      onChange={(event) => {
        const typed = event.target.value;
        setText(typed);
        const seconds = storableSeconds(typed);
        if (seconds !== null) onStore(seconds);
      }}
      onBlur={() => setText((current) => textAfterBlur(current, value))}
      className="w-14 rounded border border-gray-700 bg-gray-800 px-1 py-0.5 text-center text-xs text-gray-100 outline-none focus:border-blue-500 disabled:cursor-not-allowed disabled:opacity-50"
    />
  );
}
