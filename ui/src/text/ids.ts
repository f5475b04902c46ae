// Random ids. Where the web view has no UUID source, a clock-and-random form stands in.

function randomUuid(): string | null {
  const source = globalThis.crypto;
  return typeof source?.randomUUID === "function" ? source.randomUUID() : null;
}

/** Eight random characters naming one run's temporary folder. */
export function shortRunId(): string {
  const uuid = randomUuid();
  if (uuid !== null) return uuid.slice(0, 8);
  return `${Date.now()}${Math.floor(Math.random() * 1000)}`;
}

const ID_CHARS = "0123456789abcdefghijklmnopqrstuvwxyz";

/** A fresh id for a video entry; adding the same file twice gives two ids. */
export function newVideoId(): string {
  const uuid = randomUuid();
  if (uuid !== null) return uuid;
  let tail = "";
  for (let i = 0; i < 6; i++) tail += ID_CHARS[Math.floor(Math.random() * ID_CHARS.length)];
  return `v-${Date.now()}-${tail}`;
}
