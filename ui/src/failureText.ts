/**
 * The text shown for a failure: a command's rejection is its own text, unchanged; a failure
 * raised by the page itself reads "Error: {message}".
 */
export function failureText(failure: unknown): string {
  return typeof failure === "string" ? failure : String(failure);
}
