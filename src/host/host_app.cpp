/*
 * Builds the windowed application and runs it until the process ends. build comes first: it
 * initialises GTK, keeps the context, sets up the event plugin and then the program's plugins, and
 * makes the IPC bridge. run starts the GTK loop, whose first idle turn opens each configured
 * window and ties it to the bridge, crash recovery, drag-and-drop and a load watch. A closed or
 * destroyed window and a termination signal all end the process after
 * end_children_and_remove_temporaries.
 */
#include "host/host_app.h"

#include <glib-unix.h>

#include <csignal>
#include <exception>

#include "base/leftovers.h"
#include "base/startup_report.h"
#include "host/asset_scheme.h"
#include "host/page_navigation.h"

namespace tessaline::host {

namespace {

// Running commands are not waited for. Their FFmpeg children are ended and
// the files they were writing removed: nothing would read them back or put
// them in place, and nothing of ours is to stay in the user's folders.
[[noreturn]] void end_now(int status) {
    // Clean-up comes first because end_process does not come back, so nothing after it would run.
    end_children_and_remove_temporaries();
    end_process(status);
}

// The handler's result is never used: end_now ends the process before the handler could return to
// GTK.
gboolean end_on_close(GtkWidget*, GdkEvent*, gpointer) { end_now(0); }

// Reached when a window is destroyed without its delete-event having ended the process first.
void end_on_destroy(GtkWidget*, gpointer) { end_now(0); }

// SIGTERM, SIGINT and SIGHUP end the program as they would by default, after
// the same clean-up as a closed window.
gboolean end_on_signal(gpointer number) {
    const int signal_number = GPOINTER_TO_INT(number);
    end_children_and_remove_temporaries();
    // With the default action restored, raising the signal again ends the process as the signal
    // itself would, so the parent sees it killed by that signal.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    // Reached only if the raised signal did not end the process; the status follows the shell's
    // convention, so SIGTERM (15) gives 143.
    end_process(128 + signal_number);
}

void end_on_signals() {
    // g_unix_signal_add runs the callback from the main loop, not inside the signal handler, so
    // the clean-up may do ordinary work.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(signal_number, end_on_signal, GINT_TO_POINTER(signal_number));
    }
}

// What the load-changed handler of one view needs: the event plugin to tell and the window's
// label.
struct PageWatch {
    EventPlugin* events;
    std::string label;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* watch = static_cast<PageWatch*>(data);
    // Committed is the moment the new document replaces the old one; the other load events leave
    // the old page standing.
    if (event == WEBKIT_LOAD_COMMITTED) watch->events->page_replaced(watch->label);
}

}  // namespace

std::optional<std::string> HostApp::build(AppBuilder builder, AppContext context) {
    // The command line is GTK's no more than the program's: it changes nothing.
    if (!gtk_init_check(nullptr, nullptr)) return "failed to initialize GTK: cannot open a display";
    // Kept here before anything takes its address: the permission gate below holds a pointer into
    // context_.
    context_.emplace(std::move(context));
    app_ = std::make_shared<AppHandle>();

    plugins_ = builder.take_plugins();
    // The framework's own plugin comes behind the program's and is set up as
    // it is registered.
    auto events = std::make_unique<EventPlugin>(
        [this](std::string_view label, const std::string& script) { run_script(label, script); });
    events_ = events.get();
    if (auto failure = events->setup(*app_)) return plugin_setup_error(events->name(), *failure);
    // Any program plugin also named "event" is dropped before it is set up, and the framework's
    // goes last; route_plugin_call takes the first plugin of a name, so calls reach the
    // framework's alone.
    std::erase_if(plugins_, [](const auto& p) { return p->name() == "event"; });
    plugins_.push_back(std::move(events));

    for (auto& plugin : plugins_) {
        if (plugin.get() == events_) continue;
        if (auto failure = plugin->setup(*app_)) return plugin_setup_error(plugin->name(), *failure);
    }

    IpcRoutes routes;
    routes.invoke_key = new_invoke_key();
    const PermissionChecker* permissions = &context_->permissions;
    routes.permission_gate = [permissions](std::string_view name, std::string_view label, bool local) {
        return permissions->refusal(name, label, local);
    };
    routes.plugin_handler = [this](Call& call) { return route_plugin_call(call); };
    routes.command_handler = builder.command_handler();
    bridge_ = std::make_unique<IpcBridge>(std::move(routes), app_);
    return std::nullopt;
}

void HostApp::run() {
    end_on_signals();
    // Windows are opened from inside the running loop, so that a window that fails can stop the
    // loop with gtk_main_quit.
    g_idle_add(&HostApp::on_loop_ready, this);
    gtk_main();
    // The loop ends only when a window could not be made (its report is out).
    if (window_failed_) throw StartupAbort{};
    end_now(0);
}

gboolean HostApp::on_loop_ready(gpointer self) {
    static_cast<HostApp*>(self)->open_windows();
    return G_SOURCE_REMOVE;
}

void HostApp::open_windows() {
    web_context_ = webkit_web_context_new();
    if (hooks_ != nullptr) hooks_->context_created(web_context_);
    register_asset_scheme(web_context_, context_->asset_table);
    const bool automated = hooks_ != nullptr && hooks_->controls_web_views();

    for (const WindowSettings& settings : context_->app_config.windows) {
        if (!settings.create) continue;
        AppWindow window;
        try {
            window = make_app_window(settings, context_->window_icon, web_context_, automated);
        } catch (const std::exception& failure) {
            write_failure_report("Failed to setup app: " + std::string(failure.what()));
            window_failed_ = true;
            gtk_main_quit();
            return;
        }
        if (hooks_ == nullptr || !hooks_->lets_pages_leave_origin()) keep_on_own_pages(window.view);
        bridge_->attach(window.content, window.view, settings.label);
        recover_from_web_process_crashes(window, settings);
        if (settings.dragDropEnabled) {
            const std::string label = settings.label;
            drag_drops_.push_back(std::make_unique<DragDropBridge>(
                window.view, [this, label](const PageEvent& e) { events_->emit(label, e.name, e.payload); }));
        }
        // The signal owns the watch and frees it when the view goes.
        g_signal_connect_data(
            window.view, "load-changed", G_CALLBACK(on_load_changed), new PageWatch{events_, settings.label},
            [](gpointer watch, GClosure*) { delete static_cast<PageWatch*>(watch); }, GConnectFlags{});
        g_signal_connect(window.window, "delete-event", G_CALLBACK(end_on_close), nullptr);
        g_signal_connect(window.window, "destroy", G_CALLBACK(end_on_destroy), nullptr);
        if (hooks_ != nullptr) hooks_->window_created(window.window, window.view);
        windows_.emplace_back(settings.label, window);
        show_app_window(window, settings);
    }
}

void HostApp::recover_from_web_process_crashes(const AppWindow& window, const WindowSettings& settings) {
    const std::string label = settings.label;
    WebKitWebView* view = window.view;
    recoveries_.push_back(
        std::make_unique<WebProcessRecovery>(view, label, page_address(settings), [this, view, label] {
            bridge_->renew_page(view);
            events_->page_replaced(label);
        }));
}

bool HostApp::route_plugin_call(Call& call) {
    // "plugin:{plugin}|{command}"
    const std::string_view name = std::string_view(call.name).substr(std::string_view("plugin:").size());
    const std::size_t bar = name.find('|');
    if (bar == std::string_view::npos) return false;
    const std::string_view plugin_name = name.substr(0, bar);
    for (auto& plugin : plugins_) {
        if (plugin->name() == plugin_name) return plugin->handle(name.substr(bar + 1), call);
    }
    return false;
}

void HostApp::run_script(std::string_view label, const std::string& script) {
    for (const auto& [window_label, window] : windows_) {
        if (window_label != label) continue;
        // Nothing waits for the script or reads its result.
        webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace tessaline::host
