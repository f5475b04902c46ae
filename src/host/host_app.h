#pragma once
// The windowed application: GTK and WebKit set up on the main thread, the
// plugins initialised, and the event loop that opens the configured windows
// and ends the process when a window closes.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/app_context.h"
#include "host/drag_drop_bridge.h"
#include "host/event_plugin.h"
#include "host/ipc_bridge.h"
#include "host/main_window.h"
#include "host/web_process_recovery.h"
#include "host/web_view_hooks.h"
#include "host_core/startup.h"

namespace tessaline::host {

class HostApp {
public:
    // `hooks` may be null; it must outlive the application.
    explicit HostApp(WebViewHooks* hooks) : hooks_(hooks) {}
    HostApp(const HostApp&) = delete;
    HostApp& operator=(const HostApp&) = delete;

    // Builds the application from the builder and the context, on the main
    // thread and before any window exists: the toolkit, the event plugin,
    // then every plugin's set-up in order. Nothing, or the error's text.
    std::optional<std::string> build(AppBuilder builder, AppContext context);

    // Runs the event loop, which opens the windows once it is ready. Closing
    // a window ends the process with status 0 at once; a window that cannot
    // be made ends it with status 101 after its report.
    void run();

private:
    static gboolean on_loop_ready(gpointer self);
    void open_windows();
    void recover_from_web_process_crashes(const AppWindow& window, const WindowSettings& settings);
    bool route_plugin_call(Call& call);
    void run_script(std::string_view label, const std::string& script);

    WebViewHooks* hooks_;
    std::optional<AppContext> context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;  // the program's four, then the framework's own
    EventPlugin* events_ = nullptr;
    std::shared_ptr<AppHandle> app_;
    std::unique_ptr<IpcBridge> bridge_;
    WebKitWebContext* web_context_ = nullptr;
    std::vector<std::pair<std::string, AppWindow>> windows_;
    std::vector<std::unique_ptr<DragDropBridge>> drag_drops_;
    std::vector<std::unique_ptr<WebProcessRecovery>> recoveries_;
    bool window_failed_ = false;
};

}  // namespace tessaline::host
