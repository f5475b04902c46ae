/*
 * Produces the source of the page's side of the IPC bridge by filling the placeholders of one
 * script template. The origin and the invoke key go in as JSON string literals, so whatever they
 * hold stays text inside the script; the cut-off flag goes in as a bare boolean.
 * IpcBridge::install_script calls ipc_setup_script each time a view's script is installed again,
 * with that page's key and whether it should announce cut-off calls.
 */
#include "host/ipc_script.h"

#include <nlohmann/json.hpp>

namespace tessaline::host {

namespace {

// invoke(cmd, args): posts {key, cmd, args} (or {key, cmd, bytes} for binary
// arguments) and settles with the native envelope: the value, or the error
// text as a plain string. listen(event, handler): registers the handler here
// and subscribes it through "plugin:event|listen"; the host then calls
// __deliver(handler, {event, id, payload}) and the handler gets the payload.
// cutOff: whether this page replaces one whose web process died while calls
// of it were still unanswered.
constexpr const char* kScript = R"JS((() => {
  "use strict";
  // This script also runs again in a document that a page writes with
  // document.open(), after that page may have replaced any built-in. So the
  // address comes from window.location.href, which no page can redefine, and
  // is compared character by character, with no method a page could replace.
  // Only the program's own pages, however their path is written (the bare
  // origin has none); the same rule as the native side's is_own_page_address.
  const origin = __ORIGIN__;
  const here = window.location.href;
  if (typeof here !== "string" || here.length < origin.length) return;
  for (let i = 0; i < origin.length; i += 1) {
    if (here[i] !== origin[i]) return;
  }
  if (here.length > origin.length) {
    const next = here[origin.length];
    if (next !== "/" && next !== "?" && next !== "#") return;
  }
  if (window.__TESSALINE_IPC__) return;
  // On our own page this runs before any of the page's scripts: everything
  // used later is taken now, so nothing replaced afterwards sees the key.
  const { apply } = Reflect;
  const { defineProperty, freeze, getOwnPropertyDescriptor } = Object;
  const { stringify, parse } = JSON;
  const toText = String;
  const AnyBuffer = ArrayBuffer;
  const { isView } = ArrayBuffer;
  const Bytes = Uint8Array;
  const { from: listOf } = Array;
  const NativePromise = Promise;
  const { reject: rejected } = Promise;
  const { then } = Promise.prototype;
  const channel = window.webkit.messageHandlers.ipc;
  const { postMessage } = channel;
  const log = console;
  const { error: logError } = console;
  const key = __KEY__;
  const handlers = { __proto__: null };
  let nextHandler = 1;
  const asText = (failure) => (typeof failure === "string" ? failure : toText(failure));
  // No prototype of the message: a toJSON that a page puts on Object.prototype never sees it.
  const post = (message) => apply(postMessage, channel, [stringify(message)]);
  // Every answer comes as the message of a refusal, the text of the envelope
  // {ok, value} or {ok, error} in JSON: the program sends no JavaScript
  // value. A fulfilled post is WebKit's own reply to a call that the program
  // let go unanswered.
  const unanswered = () => {
    throw "the call ended without an answer";
  };
  const settle = (refusal) => {
    const message = refusal !== null && typeof refusal === "object"
      ? getOwnPropertyDescriptor(refusal, "message")
      : undefined;
    if (!message || typeof message.value !== "string") unanswered();
    const answer = parse(message.value);
    if (answer.ok) return answer.value;
    throw answer.error;
  };
  const fail = (failure) => {
    throw asText(failure);
  };
  const invoke = (cmd, args) => {
    try {
      let message;
      if (args instanceof AnyBuffer || isView(args)) {
        const view = args instanceof AnyBuffer
          ? new Bytes(args)
          : new Bytes(args.buffer, args.byteOffset, args.byteLength);
        message = { __proto__: null, key, cmd: toText(cmd), bytes: listOf(view) };
      } else {
        message = { __proto__: null, key, cmd: toText(cmd), args: args === undefined ? {} : args };
      }
      return apply(then, apply(then, post(message), [unanswered, settle]), [undefined, fail]);
    } catch (failure) {
      return apply(rejected, NativePromise, [asText(failure)]);
    }
  };
  const listen = (event, handler) => {
    if (typeof handler !== "function") return apply(rejected, NativePromise, ["the handler is not a function"]);
    const id = nextHandler++;
    handlers[id] = handler;
    return apply(then, invoke("plugin:event|listen", { event, handler: id }), [undefined, (failure) => {
      delete handlers[id];
      throw failure;
    }]);
  };
  const deliver = (id, event) => {
    const handler = handlers[id];
    if (!handler) return;
    try {
      handler(event.payload);
    } catch (failure) {
      apply(logError, log, [failure]);
    }
  };
  defineProperty(window, "__TESSALINE_IPC__", {
    __proto__: null,
    value: freeze({ invoke, listen, cutOff: __CUT_OFF__, __deliver: deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

// Replaces only the first occurrence of the placeholder; each of the three placeholders appears
// exactly once in kScript.
void fill_in(std::string& script, std::string_view placeholder, std::string_view text) {
    // The dump adds the quotes and escapes, so a key ab"c lands as "ab\"c" and cannot close the
    // literal early; a missing placeholder makes find return npos, and replace then throws
    // std::out_of_range.
    script.replace(script.find(placeholder), placeholder.size(), nlohmann::json(std::string(text)).dump());
}

}  // namespace

// The page script compares window.location.href with the origin character by character, so the
// origin passed here must be written exactly as the pages' addresses begin; two calls' results
// differ only in the three filled-in values.
std::string ipc_setup_script(std::string_view invoke_key, std::string_view origin, bool cut_off) {
    // A copy: kScript itself keeps its placeholders for the next call.
    std::string script = kScript;
    fill_in(script, "__ORIGIN__", origin);
    fill_in(script, "__KEY__", invoke_key);
    // Written as true or false without quotes, so the page's cutOff is a boolean, not a string.
    script.replace(script.find("__CUT_OFF__"), std::string_view("__CUT_OFF__").size(), cut_off ? "true" : "false");
    return script;
}

}  // namespace tessaline::host
