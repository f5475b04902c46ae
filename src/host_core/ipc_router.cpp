/*
 * Reads the JSON text that the page's bridge posts, then routes the resulting call.
 * parse_ipc_message yields the key, the command and the payload, or a refusal text when only the
 * key could be read. route_ipc_call and refuse_unreadable_ipc_call share the held check: a call is
 * answered only when it comes from our own page with the invoke key. Routed "plugin:" names go
 * through the permission gate and then the plugin handler; all other names go to the command
 * handler.
 */
#include "host_core/ipc_router.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "base/command_error.h"
#include "commands/command_table.h"

namespace tessaline {

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

namespace {

// The UTF-16 unit of the escape at `at` (a backslash, "u", four hex digits), if one starts there.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The text with each escaped half of a UTF-16 pair that has no partner put
// as U+FFFD, or nothing when it holds none. JSON.stringify writes a lone
// half (a JavaScript string may hold one) as such an escape, which the JSON
// reader refuses, and with it the whole call.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
    std::string mended;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') continue;
        const std::optional<unsigned> unit = escaped_unit(text, at);
        if (!unit) {
            ++at;  // another escape: its second character never starts one
            continue;
        }
        // A high half followed at once by a low half is a real pair and is kept: the jump of
        // eleven plus the loop's step passes both six-character escapes. Any unit outside the
        // surrogate range skips its own six.
        if (is_high_surrogate(*unit)) {
            const std::optional<unsigned> next = escaped_unit(text, at + 6);
            if (next && is_low_surrogate(*next)) {
                at += 11;
                continue;
            }
        } else if (!is_low_surrogate(*unit)) {
            at += 5;
            continue;
        }
        mended.append(text.substr(copied, at - copied)).append("\\uFFFD");
        copied = at + 6;
        at += 5;
    }
    if (copied == 0) return std::nullopt;
    mended.append(text.substr(copied));
    return mended;
}

std::string unreadable_args_text(std::string_view cmd, std::string_view cause) {
    return "invalid args for command `" + std::string(cmd) + "`: " + std::string(cause);
}

}  // namespace

std::optional<IpcMessage> parse_ipc_message(std::string_view text) {
    // Parsing does not throw; bad text gives a discarded value. The mended text is tried only
    // after that failure, and its key is still read, so such a call can be refused rather than
    // dropped.
    auto message = nlohmann::json::parse(text, nullptr, false);
    bool lone_surrogate = false;
    if (message.is_discarded()) {
        if (const auto mended = without_lone_surrogates(text)) {
            message = nlohmann::json::parse(*mended, nullptr, false);
            lone_surrogate = true;
        }
    }
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    auto key = message.find("key");
    if (key == message.end() || !key->is_string()) return std::nullopt;
    // The payload starts as an empty object, which stays when the message has neither "bytes" nor
    // "args".
    IpcMessage parsed{key->get<std::string>(), {}, nlohmann::json::object(), std::nullopt};
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) {
        parsed.unreadable = "the call names no command";
        return parsed;
    }
    parsed.cmd = cmd->get<std::string>();
    if (lone_surrogate) {
        parsed.unreadable =
            unreadable_args_text(parsed.cmd, "a text holds half of a UTF-16 surrogate pair, which is no character");
        return parsed;
    }
    // "bytes" is checked first and wins when both are present. Only non-negative integers parse as
    // unsigned, so -1, 1.5 or "7" are refused just as 256 is.
    if (auto bytes = message.find("bytes"); bytes != message.end()) {
        const auto refuse = [&] {
            parsed.unreadable = unreadable_args_text(parsed.cmd, "bytes must be a list of numbers from 0 to 255");
            return parsed;
        };
        if (!bytes->is_array()) return refuse();
        RawBytes raw;
        raw.reserve(bytes->size());
        for (const auto& byte : *bytes) {
            if (!byte.is_number_unsigned() || byte.get<unsigned>() > 255) return refuse();
            raw.push_back(static_cast<std::uint8_t>(byte.get<unsigned>()));
        }
        parsed.payload = std::move(raw);
    } else if (auto args = message.find("args"); args != message.end()) {
        parsed.payload = std::move(*args);
    }
    return parsed;
}

std::string new_invoke_key() {
    // 32 random bytes give 64 hex digits; when the generator fails, this throws instead of
    // returning a key.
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

namespace {

// A page that is not ours gets nothing, whatever it calls and whatever key
// it has come by: true when the call was held.
bool held(const IpcRoutes& routes, std::string_view key, bool local_origin, std::shared_ptr<Responder>& responder) {
    // Only this case passes. On a hold, the responder is moved out of the caller's pointer, so the
    // call no longer owns it.
    if (local_origin && key == routes.invoke_key) return false;
    if (routes.hold_unanswered) routes.hold_unanswered(std::move(responder));
    return true;
}

}  // namespace

void refuse_unreadable_ipc_call(const IpcRoutes& routes, std::string_view key, bool local_origin,
                                std::shared_ptr<Responder> responder, std::string text) {
    if (held(routes, key, local_origin, responder)) return;
    responder->reject(std::move(text));
}

void route_ipc_call(const IpcRoutes& routes, std::string_view key, bool local_origin, Call call) {
    if (held(routes, key, local_origin, call.responder)) return;
    // The responder and the name are copied first because the call is moved into the command
    // handler below and can't be read after that.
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
        // The plugin handler gets the call by reference. When it declines, or there is none, the
        // call is refused as not found.
        if (!routes.plugin_handler || !routes.plugin_handler(call)) responder->reject(not_found_text(name));
        return;
    }
    const bool taken =
        routes.command_handler ? routes.command_handler(std::move(call)) : dispatch_command(std::move(call));
    if (!taken) responder->reject(not_found_text(name));
}

}  // namespace tessaline
