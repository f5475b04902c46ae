#pragma once
// The page's event subscriptions: which handler of which web view listens
// to which event. Used on the main thread only.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// Event names are made of letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

struct EventListener {
    std::uint32_t id;  // answered to the page by listen
    std::string event;
    std::string webview;    // the label of the listening web view
    std::uint32_t handler;  // the page's callback number
};

class EventListeners {
public:
    // The new listener's id; ids are never reused within the process.
    std::uint32_t listen(std::string event, std::string webview, std::uint32_t handler);
    // False when no such listener exists.
    bool unlisten(std::string_view event, std::uint32_t id);
    // The web view loaded a new page: its callbacks are gone.
    void forget_webview(std::string_view webview);
    std::vector<EventListener> listeners_of(std::string_view event, std::string_view webview) const;

private:
    std::vector<EventListener> listeners_;
    std::uint32_t next_id_ = 1;
};

// The script that hands one event to one page callback.
std::string event_delivery_script(const EventListener& listener, const nlohmann::json& payload);

}  // namespace tessaline
