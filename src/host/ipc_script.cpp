#include "host/ipc_script.h"

#include <nlohmann/json.hpp>

namespace tessaline::host {

namespace {

// invoke(cmd, args): posts {key, cmd, args} (or {key, cmd, bytes} for binary
// arguments) and settles with the native envelope: the value, or the error
// text as a plain string. listen(event, handler): registers the handler here
// and subscribes it through "plugin:event|listen"; the host then calls
// __deliver(handler, {event, id, payload}) and the handler gets the payload.
constexpr const char* kScript = R"JS((() => {
  "use strict";
  if (window.__TESSALINE_IPC__) return;
  const key = __KEY__;
  const handlers = new Map();
  let nextHandler = 1;
  const asText = (failure) => (typeof failure === "string" ? failure : String(failure));
  const post = (message) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(message));
  const settle = (reply) => {
    if (typeof reply !== "string") throw "the call ended without an answer";
    const answer = JSON.parse(reply);
    if (answer.ok) return answer.value;
    throw answer.error;
  };
  const invoke = (cmd, args) => {
    try {
      let message;
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        const view = args instanceof ArrayBuffer
          ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        message = { key, cmd: String(cmd), bytes: Array.from(view) };
      } else {
        message = { key, cmd: String(cmd), args: args === undefined ? {} : args };
      }
      return post(message).then(settle).catch((failure) => {
        throw asText(failure);
      });
    } catch (failure) {
      return Promise.reject(asText(failure));
    }
  };
  const listen = (event, handler) => {
    if (typeof handler !== "function") return Promise.reject("the handler is not a function");
    const id = nextHandler++;
    handlers.set(id, handler);
    return invoke("plugin:event|listen", { event, handler: id }).catch((failure) => {
      handlers.delete(id);
      throw failure;
    });
  };
  const deliver = (id, event) => {
    const handler = handlers.get(id);
    if (!handler) return;
    try {
      handler(event.payload);
    } catch (failure) {
      console.error(failure);
    }
  };
  Object.defineProperty(window, "__TESSALINE_IPC__", {
    value: Object.freeze({ invoke, listen, __deliver: deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

}  // namespace

std::string ipc_setup_script(std::string_view invoke_key) {
    std::string script = kScript;
    const std::string placeholder = "__KEY__";
    script.replace(script.find(placeholder), placeholder.size(), nlohmann::json(std::string(invoke_key)).dump());
    return script;
}

}  // namespace tessaline::host
