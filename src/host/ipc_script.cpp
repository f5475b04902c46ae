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
  // Only the program's own pages, however their path is written (the bare
  // origin has none, which no pattern of the web view's can express). The
  // same rule as the native side's is_own_page_address.
  const origin = __ORIGIN__;
  const here = String(window.location.href);
  if (!here.startsWith(origin) || !["", "/", "?", "#"].includes(here.charAt(origin.length))) return;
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

void fill_in(std::string& script, std::string_view placeholder, std::string_view text) {
    script.replace(script.find(placeholder), placeholder.size(), nlohmann::json(std::string(text)).dump());
}

}  // namespace

std::string ipc_setup_script(std::string_view invoke_key, std::string_view origin) {
    std::string script = kScript;
    fill_in(script, "__ORIGIN__", origin);
    fill_in(script, "__KEY__", invoke_key);
    return script;
}

}  // namespace tessaline::host
