// Runs in the page before its own scripts: a scripted stand-in for the program's bridge
// (window.__TESSALINE_IPC__) that records every call and lets the test hold answers back,
// change them and emit the host's drag-and-drop events. Plain browser JavaScript on purpose:
// it is injected as text, untouched by any transform.
/* global window */
window.__installFakeHost = function installFakeHost(scenario) {
  const commands = JSON.parse(JSON.stringify(scenario.commands || {}));
  const byPath = JSON.parse(JSON.stringify(scenario.byPath || {}));
  const calls = [];
  const held = [];
  const handlers = {};
  let nextListenerId = 1;

  function pathArgument(args) {
    for (const key of ["videoPath", "filePath", "dirPath", "path"]) {
      if (typeof args[key] === "string") return args[key];
    }
    return undefined;
  }

  function answerFor(cmd, args) {
    const perPath = byPath[cmd];
    const path = pathArgument(args);
    if (perPath && path !== undefined && Object.prototype.hasOwnProperty.call(perPath, path)) return perPath[path];
    const answer = commands[cmd];
    if (Array.isArray(answer)) return answer.length > 1 ? answer.shift() : answer[0];
    return answer;
  }

  function settle(answer, args, resolve, reject) {
    if ("error" in answer) reject(answer.error);
    else if ("echo" in answer) resolve(args[answer.echo]);
    else resolve(JSON.parse(JSON.stringify(answer.value === undefined ? null : answer.value)));
  }

  const fake = {
    calls,
    held,
    /** Settles the oldest held call of a command; false when none is held. */
    release(cmd, answer) {
      const index = held.findIndex((call) => call.cmd === cmd);
      if (index < 0) return false;
      const [call] = held.splice(index, 1);
      settle(answer, call.args, call.resolve, call.reject);
      return true;
    },
    setAnswer(cmd, answer) {
      commands[cmd] = answer;
    },
    emit(event, payload) {
      for (const handler of handlers[event] || []) handler(payload);
    },
    listenerCount(event) {
      return (handlers[event] || []).length;
    },
  };

  window.__fake = fake;
  window.__TESSALINE_IPC__ = {
    invoke(cmd, args) {
      const copy = JSON.parse(JSON.stringify(args || {}));
      calls.push({ cmd, args: copy });
      return new Promise((resolve, reject) => {
        const answer = answerFor(cmd, copy);
        if (answer === undefined) {
          reject("Command " + cmd + " not found");
          return;
        }
        if (answer.hold) {
          held.push({ cmd, args: copy, resolve, reject });
          return;
        }
        settle(answer, copy, resolve, reject);
      });
    },
    listen(event, handler) {
      (handlers[event] = handlers[event] || []).push(handler);
      return Promise.resolve(nextListenerId++);
    },
    cutOff: scenario.cutOff === true,
  };
};
