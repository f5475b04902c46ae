#pragma once
// The built-in "event" plugin: the page subscribes its handlers with
// "plugin:event|listen" (and "unlisten"); the host emits events to them.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "host_core/event_listeners.h"
#include "host_core/startup.h"

namespace tessaline::host {

class EventPlugin : public Plugin {
public:
    // Runs a script in the page of the web view with that label.
    using ScriptRunner = std::function<void(std::string_view webview, const std::string& script)>;

    explicit EventPlugin(ScriptRunner run_script) : run_script_(std::move(run_script)) {}

    std::string_view name() const override { return "event"; }
    std::optional<std::string> setup(AppHandle&) override { return std::nullopt; }
    bool handle(std::string_view command, Call& call) override;

    // Hands `payload` to every handler of `webview` that listens to `event`.
    void emit(std::string_view webview, std::string_view event, const nlohmann::json& payload);
    // The web view loaded a new page, whose handlers are new.
    void page_replaced(std::string_view webview) { listeners_.forget_webview(webview); }

private:
    EventListeners listeners_;
    ScriptRunner run_script_;
};

}  // namespace tessaline::host
