/*
 * Recovers a window whose web process ended. on_terminated writes a line to standard error for a
 * crash or a memory-limit kill, then calls page_lost. It then schedules load_page after a delay
 * from RestartPacing, which reloads the fixed page address. pending_load_ holds the GLib source of
 * the scheduled load, or 0 when none is pending, so at most one reload waits at a time. The object
 * is the signal's data, so it must stay alive as long as the view can emit the signal.
 */
#include "host/web_process_recovery.h"

#include <chrono>

#include "base/startup_report.h"

namespace tessaline::host {

std::optional<std::string> termination_line(std::string_view label, WebKitWebProcessTerminationReason reason) {
    // For example, label main and a crash give the line: the web process of the window "main"
    // crashed; loading its page again.
    const std::string window = "the web process of the window \"" + std::string(label) + "\"";
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return window + " crashed; loading its page again";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return window + " exceeded its memory limit and was ended; loading its page again";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return std::nullopt;
    }
    // Any reason value not listed above falls through to this generic line.
    return window + " ended; loading its page again";
}

WebProcessRecovery::WebProcessRecovery(WebKitWebView* view, std::string label, std::string page_address,
                                       std::function<void()> page_lost)
    : view_(view), label_(std::move(label)), page_address_(std::move(page_address)), page_lost_(std::move(page_lost)) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebProcessRecovery::on_terminated), this);
}

void WebProcessRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<WebProcessRecovery*>(data);
    const std::optional<std::string> line = termination_line(self->label_, reason);
    if (!line) return;  // ended on purpose by the program: nothing to recover
    write_error_line(*line);
    // page_lost runs for every unplanned termination, even when a reload is already pending.
    self->page_lost_();
    if (self->pending_load_ != 0) return;  // crashed again while waiting: the load already pending will do
    // The delay is chosen by pacing_ from the time of this crash.
    const auto delay = self->pacing_.delay_after_crash(RestartPacing::Clock::now());
    // Whole milliseconds, truncated: 1.5 s gives 1500.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
    self->pending_load_ = g_timeout_add(static_cast<guint>(milliseconds), &WebProcessRecovery::load_page, self);
}

gboolean WebProcessRecovery::load_page(gpointer data) {
    auto* self = static_cast<WebProcessRecovery*>(data);
    // Cleared before loading, so a crash of the new process schedules a fresh load.
    self->pending_load_ = 0;
    // The program's own page, not whatever the view showed last: it starts
    // empty and makes its start-up calls again.
    webkit_web_view_load_uri(self->view_, self->page_address_.c_str());
    // The timeout fires once.
    return G_SOURCE_REMOVE;
}

}  // namespace tessaline::host
