// Path helpers. Paths are split at "/" only: on Linux "\" is an ordinary character of a name.
// Parts the page adds are joined with "/"; paths the commands return are kept as they are.

/** Lower-case text after the last "." of the whole text (not cut at separators first). */
export function fileExtension(text: string): string {
  const pieces = text.split(".");
  return pieces.length < 2 ? "" : (pieces[pieces.length - 1] ?? "").toLowerCase();
}

export function pathBaseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function parentDirectory(path: string): string {
  const cut = path.lastIndexOf("/");
  return cut < 0 ? "." : path.slice(0, cut);
}

export function parentDirectoryOrEmpty(path: string): string {
  const cut = path.lastIndexOf("/");
  return cut < 0 ? "" : path.slice(0, cut);
}

/** Drops the last extension; a leading dot (".hidden") is not an extension. */
export function stripExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}
