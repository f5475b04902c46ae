#pragma once
// Routing of one call from the page: the invoke key, the permission gate for
// built-in plugin commands, and the program's own commands. Shared by the
// window's bridge and the command runner.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/call.h"

namespace tessaline {

struct IpcRoutes {
    // The per-process key that every call must carry.
    std::string invoke_key;
    // For "plugin:" names: nothing when the window may call the command,
    // else the refusal text. Without a gate every plugin command is refused.
    std::function<std::optional<std::string>(std::string_view name, std::string_view window_label, bool local_origin)>
        permission_gate;
    // Takes a granted plugin call and answers it; false when no plugin
    // implements the name.
    std::function<bool(Call& call)> plugin_handler;
    // Takes every other call, as dispatch_command does (the default when
    // empty); false when it did not take it.
    std::function<bool(Call call)> command_handler;
    // Keeps the responder of a call that must never be answered (a wrong
    // key, or a sender that is not our own page): a released responder
    // would settle the page's promise.
    std::function<void(std::shared_ptr<Responder>)> hold_unanswered;
};

// Routes one call; `local_origin` says whether the sending view shows our
// own page. Every call with the key from our own page is answered exactly
// once, from whatever thread finishes it; any other is held.
void route_ipc_call(const IpcRoutes& routes, std::string_view key, bool local_origin, Call call);

// A call whose key could be read and the rest not: with the key and from our
// own page it is refused with `text`; any other is held, as route_ipc_call
// holds it.
void refuse_unreadable_ipc_call(const IpcRoutes& routes, std::string_view key, bool local_origin,
                                std::shared_ptr<Responder> responder, std::string text);

std::string not_found_text(std::string_view name);

// One call as the page's bridge posts it: the JSON text
// {"key": …, "cmd": …, "args": …}, or with "bytes": [0–255, …] in place of
// "args" for a raw payload. Absent args are an empty object.
struct IpcMessage {
    std::string key;
    std::string cmd;
    Payload payload;
    // Set when the key could be read and the rest not: the refusal's text.
    std::optional<std::string> unreadable;
};

// Nothing when the text carries no key that can be read.
std::optional<IpcMessage> parse_ipc_message(std::string_view text);

// A fresh random invoke key (64 hex digits) for this process.
std::string new_invoke_key();

}  // namespace tessaline
