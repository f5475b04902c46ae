/*
 * Routes one page call by its key alone. A call whose key differs from the invoke key has its
 * responder handed to hold_unanswered, and local_origin reaches only the permission gate. Plugin
 * names pass the gate, which refuses them all when absent, and then the plugin handler; all other
 * names go to dispatch_command.
 */
#include "lib/ipc_router.h"

#include "lib/commands.h"

namespace tessaline {

std::string not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

void route_ipc_call(const IpcRoutes& routes, std::string_view key, bool local_origin, Call call) {
    if (key != routes.invoke_key) {
        if (routes.hold_unanswered) routes.hold_unanswered(std::move(call.responder));
        return;
    }
    auto responder = call.responder;
    const std::string name = call.name;
    if (name.starts_with("plugin:")) {
        std::optional<std::string> refusal =
            routes.permission_gate ? routes.permission_gate(name, call.window_label, local_origin)
                                   : std::optional<std::string>("Command " + name + " not allowed by ACL");
        if (refusal) {
            responder->reject(*refusal);
            return;
        }
        if (!routes.plugin_handler || !routes.plugin_handler(call)) responder->reject(not_found_text(name));
        return;
    }
    if (!dispatch_command(std::move(call))) responder->reject(not_found_text(name));
}

}  // namespace tessaline
