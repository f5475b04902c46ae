// A scripted host for tests: answers commands from a handler table and records every call.
import { setHost, type CommandName, type Host } from "../host";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeHost extends Host {
  calls: { cmd: string; args: Record<string, unknown> }[];
}

/** Installs a host whose commands answer through `handlers`; a throw becomes a string rejection. */
export function installFakeHost(handlers: Partial<Record<CommandName, CommandHandler>>): FakeHost {
  const host: FakeHost = {
    calls: [],
    async invoke(cmd, args) {
      host.calls.push({ cmd, args });
      const handler = handlers[cmd as CommandName];
      if (handler === undefined) throw `Command ${cmd} not found`;
      return handler(args);
    },
    async listen() {
      return 1;
    },
  };
  setHost(host);
  return host;
}
