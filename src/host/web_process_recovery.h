#pragma once
// A window that outlives its web process: when WebKit's process for the page
// crashes or is killed over its memory limit, the window says so on standard
// error and loads its page afresh, as at start-up.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "host_core/restart_pacing.h"

namespace tessaline::host {

// The line written when a window's web process ended, or nothing when the
// program itself ended it.
std::optional<std::string> termination_line(std::string_view label, WebKitWebProcessTerminationReason reason);

class WebProcessRecovery {
public:
    // `page_lost` runs once the old page is gone and before the new one
    // loads: what belonged to the old page is let go there.
    WebProcessRecovery(WebKitWebView* view, std::string label, std::string page_address,
                       std::function<void()> page_lost);
    WebProcessRecovery(const WebProcessRecovery&) = delete;
    WebProcessRecovery& operator=(const WebProcessRecovery&) = delete;

private:
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean load_page(gpointer self);

    WebKitWebView* view_;
    std::string label_;
    std::string page_address_;
    std::function<void()> page_lost_;
    RestartPacing pacing_;
    guint pending_load_ = 0;
};

}  // namespace tessaline::host
