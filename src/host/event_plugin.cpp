/*
 * Implements the event plugin's two commands and event delivery. handle claims only "listen" and
 * "unlisten", reads the event name before any id, stores or removes the listener in listeners_
 * under the calling window's label, and answers through the responder; an ArgumentError becomes a
 * rejection instead of escaping. emit runs a delivery script for each matching listener.
 */
#include "host/event_plugin.h"

#include "commands/args.h"

namespace tessaline::host {

namespace {

// A number that fits an unsigned 32-bit id, as the page's callbacks and the
// listeners are numbered.
std::uint32_t read_id(const Payload& payload, std::string_view command, std::string_view key) {
    // Only reached after read_event_name, which rejects a bytes payload, so the payload here holds
    // JSON.
    const auto& object = std::get<nlohmann::json>(payload);
    const auto found = object.find(std::string(key));
    // fail always throws; its return type only lets it be used in return statements.
    const auto fail = [&](const std::string& cause) -> std::uint32_t {
        throw ArgumentError(invalid_args_text(key, command, cause));
    };
    if (found == object.end()) {
        return fail("command " + std::string(command) + " missing required key " + std::string(key));
    }
    // Negative and fractional numbers fail the unsigned test, and 4294967296 passes it but exceeds
    // the 32-bit range.
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > UINT32_MAX)
        return fail(invalid_type_cause(*found, "u32"));
    return found->get<std::uint32_t>();
}

std::string read_event_name(const ArgReader& args, std::string_view command) {
    std::string event = args.text("event");
    if (!is_valid_event_name(event)) {
        throw ArgumentError(invalid_args_text(
            "event", command, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
    }
    return event;
}

}  // namespace

bool EventPlugin::handle(std::string_view command, Call& call) {
    if (command != "listen" && command != "unlisten") return false;
    try {
        ArgReader args(command, call.payload);
        std::string event = read_event_name(args, command);  // also rejects a bytes payload
        if (command == "listen") {
            const std::uint32_t handler = read_id(call.payload, command, "handler");
            call.responder->resolve(listeners_.listen(std::move(event), call.window_label, handler));
        } else {
            listeners_.unlisten(event, read_id(call.payload, command, "eventId"));
            call.responder->resolve(nullptr);
        }
    } catch (const ArgumentError& rejection) {
        call.responder->reject(rejection.what());
    }
    return true;
}

void EventPlugin::emit(std::string_view webview, std::string_view event, const nlohmann::json& payload) {
    for (const EventListener& listener : listeners_.listeners_of(event, webview)) {
        run_script_(webview, event_delivery_script(listener, payload));
    }
}

}  // namespace tessaline::host
