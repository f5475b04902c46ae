/*
 * Keeps the page's event subscriptions as a flat list in the order they were made, and turns one
 * delivery into a script for the page. listen appends an entry with the next id; unlisten and
 * forget_webview erase the entries that match; listeners_of copies out the matches, which
 * event_delivery_script then wraps one at a time.
 */
#include "host_core/event_listeners.h"

#include <algorithm>

#include "base/json_text.h"

namespace tessaline {

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

std::uint32_t EventListeners::listen(std::string event, std::string webview, std::uint32_t handler) {
    const std::uint32_t id = next_id_++;
    listeners_.push_back({id, std::move(event), std::move(webview), handler});
    return id;
}

// Both the event and the id must match, so an id given with another event name removes nothing and
// returns false.
bool EventListeners::unlisten(std::string_view event, std::uint32_t id) {
    return std::erase_if(listeners_, [&](const EventListener& l) { return l.id == id && l.event == event; }) > 0;
}

void EventListeners::forget_webview(std::string_view webview) {
    std::erase_if(listeners_, [&](const EventListener& l) { return l.webview == webview; });
}

std::vector<EventListener> EventListeners::listeners_of(std::string_view event, std::string_view webview) const {
    std::vector<EventListener> found;
    for (const auto& l : listeners_) {
        if (l.event == event && l.webview == webview) found.push_back(l);
    }
    return found;
}

// The call is guarded, so a page without the bridge object ignores the script instead of throwing.
std::string event_delivery_script(const EventListener& listener, const nlohmann::json& payload) {
    const nlohmann::json event = {{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
    // JSON text is a valid JavaScript expression (ES2019 and later).
    return "window.__TESSALINE_IPC__&&window.__TESSALINE_IPC__.__deliver(" + std::to_string(listener.handler) + "," +
           encode_json(event) + ");";
}

}  // namespace tessaline
