// The bridge to the program. The program injects `window.__TESSALINE_IPC__`; tests install a
// fake with `setHost`. Callers use the typed commands of `./commands`, not `invoke` itself.

export interface Host {
  /** Resolves with the command's result; rejects with its error text (a plain string). */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a host event; resolves with the listener's id. */
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  /** True on a page that replaces one whose web process died while calls of it were unanswered. */
  readonly cutOff?: boolean;
}

declare global {
  interface Window {
    __TESSALINE_IPC__?: Host;
  }
}

const NO_HOST = "Tessaline host bridge is not available";

let installed: Host | null = null;

/** Replaces the host (tests); null returns to the injected bridge. */
export function setHost(host: Host | null): void {
  installed = host;
}

function currentHost(): Host | null {
  if (installed !== null) return installed;
  return typeof window === "undefined" ? null : (window.__TESSALINE_IPC__ ?? null);
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = currentHost();
  if (host === null) throw NO_HOST;
  try {
    return (await host.invoke(cmd, args)) as T;
  } catch (failure) {
    // Callers show rejections as they are; keep them plain strings whatever the host threw.
    throw typeof failure === "string" ? failure : String(failure);
  }
}

/** Whether this page replaces one that died while calls of it were still unanswered. */
export function replacesACutOffPage(): boolean {
  return currentHost()?.cutOff === true;
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<number> {
  const host = currentHost();
  if (host === null) throw NO_HOST;
  return host.listen(event, handler);
}
