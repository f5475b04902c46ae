// A scripted host for run tests: every command answers as the program would on success,
// unless `rejects` names a failure text for it; every call is recorded in order.
import type { CommandName } from "../../host";
import { installFakeHost, type FakeHost } from "../../testing/fakeHost";

type Args = Record<string, unknown>;

export interface RunHostScript {
  /** A text rejects the call with it; undefined lets it succeed. */
  rejects?: (cmd: string, args: Args) => string | undefined;
  /** Answer of `pick_save_path`. */
  savePath?: string | null;
  /** Runs before a command answers (to let other things happen meanwhile). */
  during?: (cmd: string, args: Args) => Promise<void> | void;
  /** Further commands, answered as given (a throw rejects). */
  others?: Partial<Record<CommandName, (args: Args) => unknown>>;
}

function stemFolder(videoPath: string): string {
  const cut = videoPath.lastIndexOf("/");
  const name = videoPath.slice(cut + 1);
  const dot = name.lastIndexOf(".");
  return `${videoPath.slice(0, cut)}/${dot > 0 ? name.slice(0, dot) : name}_clips`;
}

const SUCCESS: Partial<Record<CommandName, (args: Args) => unknown>> = {
  create_output_dir: (args) => stemFolder(String(args["videoPath"])),
  create_dir: (args) => args["dirPath"],
  ffmpeg_clip: (args) => args["outputPath"],
  ffmpeg_clip_v2: (args) => args["outputPath"],
  ffmpeg_merge: (args) => args["outputPath"],
  delete_file: () => null,
  delete_path: () => null,
};

export interface RunHost extends FakeHost {
  /** The most calls that were ever pending at once. */
  mostPending: number;
}

export function installRunHost(script: RunHostScript = {}): RunHost {
  const handlers: Partial<Record<CommandName, (args: Args) => unknown>> = {};
  let pending = 0;
  for (const cmd of [...Object.keys(SUCCESS), "pick_save_path"] as CommandName[]) {
    handlers[cmd] = async (args) => {
      host.mostPending = Math.max(host.mostPending, ++pending);
      try {
        await script.during?.(cmd, args);
        const rejection = script.rejects?.(cmd, args);
        if (rejection !== undefined) throw rejection;
        return cmd === "pick_save_path" ? (script.savePath ?? null) : SUCCESS[cmd]!(args);
      } finally {
        pending--;
      }
    };
  }
  const host: RunHost = Object.assign(installFakeHost({ ...script.others, ...handlers }), { mostPending: 0 });
  return host;
}

/** One line per call, every argument by its key: `cmd key=value …` (non-texts as JSON). */
export function describeCalls(host: FakeHost): string[] {
  return host.calls.map(({ cmd, args }) =>
    [cmd, ...Object.entries(args).map(([key, value]) => `${key}=${typeof value === "string" ? value : JSON.stringify(value)}`)].join(" "),
  );
}
