#include "host_core/ipc_router.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "base/command_error.h"
#include "commands/command_table.h"

namespace tessaline {

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::optional<IpcMessage> parse_ipc_message(std::string_view text) {
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    auto key = message.find("key");
    auto cmd = message.find("cmd");
    if (key == message.end() || !key->is_string() || cmd == message.end() || !cmd->is_string()) return std::nullopt;
    IpcMessage parsed{key->get<std::string>(), cmd->get<std::string>(), nlohmann::json::object()};
    if (auto bytes = message.find("bytes"); bytes != message.end()) {
        if (!bytes->is_array()) return std::nullopt;
        RawBytes raw;
        raw.reserve(bytes->size());
        for (const auto& byte : *bytes) {
            if (!byte.is_number_unsigned() || byte.get<unsigned>() > 255) return std::nullopt;
            raw.push_back(static_cast<std::uint8_t>(byte.get<unsigned>()));
        }
        parsed.payload = std::move(raw);
    } else if (auto args = message.find("args"); args != message.end()) {
        parsed.payload = std::move(*args);
    }
    return parsed;
}

std::string new_invoke_key() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the invoke key");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key.push_back(kHex[b >> 4]);
        key.push_back(kHex[b & 15]);
    }
    return key;
}

void route_ipc_call(const IpcRoutes& routes, std::string_view key, bool local_origin, Call call) {
    // A page that is not ours gets nothing, whatever it calls and whatever
    // key it has come by.
    if (!local_origin || key != routes.invoke_key) {
        if (routes.hold_unanswered) routes.hold_unanswered(std::move(call.responder));
        return;
    }
    auto responder = call.responder;
    const std::string name = call.name;
    if (name.starts_with("plugin:")) {
        std::optional<std::string> refusal = routes.permission_gate
                                                 ? routes.permission_gate(name, call.window_label, local_origin)
                                                 : std::optional<std::string>(acl_refusal_text(name));
        if (refusal) {
            responder->reject(*refusal);
            return;
        }
        if (!routes.plugin_handler || !routes.plugin_handler(call)) responder->reject(not_found_text(name));
        return;
    }
    const bool taken =
        routes.command_handler ? routes.command_handler(std::move(call)) : dispatch_command(std::move(call));
    if (!taken) responder->reject(not_found_text(name));
}

}  // namespace tessaline
