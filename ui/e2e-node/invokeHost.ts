// The page's host in Node: each `invoke` becomes one JSON line to the program's command runner
// (`tessaline-invoke`), whose answers come back as lines in completion order.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import type { Host } from "../src/host";

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/** The runner to drive: TESSALINE_INVOKE, else the one of the default build. */
export function invokeRunnerPath(): string {
  return process.env["TESSALINE_INVOKE"] ?? resolve(REPO, "build/tessaline-invoke");
}

interface Answer {
  id: number;
  ok: boolean;
  value?: unknown;
  error?: string;
}

export interface InvokeHostOptions {
  /** JSON file with the scripted dialog answers, in call order. */
  dialogsFile?: string;
  /** Where the runner appends each dialog request as a JSON line. */
  dialogLogFile?: string;
  /** The runner's limit on open files, soft and hard, as a user's session may set it. */
  openFiles?: { soft: number; hard: number };
}

export interface InvokeHost extends Host {
  /** The runner's process id. */
  readonly pid: number;
  /** Ends the runner once the pending calls have answered. */
  close(): Promise<void>;
}

export function startInvokeHost(options: InvokeHostOptions = {}): InvokeHost {
  const runner = invokeRunnerPath();
  if (!existsSync(runner)) throw new Error(`command runner not found: ${runner} (build tessaline-invoke or set TESSALINE_INVOKE)`);
  const args: string[] = [];
  if (options.dialogsFile !== undefined) args.push("--dialogs", options.dialogsFile);
  if (options.dialogLogFile !== undefined) args.push("--dialog-log", options.dialogLogFile);

  const limits = options.openFiles;
  const child: ChildProcessWithoutNullStreams =
    limits === undefined
      ? spawn(runner, args, { stdio: ["pipe", "pipe", "pipe"] })
      : spawn("prlimit", [`--nofile=${limits.soft}:${limits.hard}`, "--", runner, ...args], { stdio: ["pipe", "pipe", "pipe"] });
  const pending = new Map<number, { resolve: (value: unknown) => void; reject: (text: string) => void }>();
  let nextId = 1;
  let stderr = "";
  let ended: string | null = null;

  child.stderr.setEncoding("utf8").on("data", (chunk: string) => (stderr += chunk));
  createInterface({ input: child.stdout }).on("line", (line) => {
    const answer = JSON.parse(line) as Answer;
    const call = pending.get(answer.id);
    if (call === undefined) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value ?? null);
    else call.reject(answer.error ?? "");
  });
  const exited = new Promise<void>((settle) =>
    child.on("close", (code, signal) => {
      ended = `tessaline-invoke ended (${signal ?? code})${stderr === "" ? "" : `: ${stderr.trim()}`}`;
      for (const call of pending.values()) call.reject(ended);
      pending.clear();
      settle();
    }),
  );

  return {
    pid: child.pid ?? -1,
    invoke(cmd, callArgs) {
      if (ended !== null) return Promise.reject(ended);
      const id = nextId++;
      return new Promise((resolveCall, rejectCall) => {
        pending.set(id, { resolve: resolveCall, reject: rejectCall });
        child.stdin.write(`${JSON.stringify({ id, cmd, args: callArgs })}\n`);
      });
    },
    // The runner has no window and so no drag-and-drop events.
    async listen() {
      return 0;
    },
    async close() {
      child.stdin.end();
      await exited;
    },
  };
}
