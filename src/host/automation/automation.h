#pragma once
// WebKit automation for the end-to-end test build only: WebKitWebDriver
// drives the program's own web view. The shipped program never links this.
#include "host/web_view_hooks.h"

namespace tessaline::host {

class AutomationHooks : public WebViewHooks {
public:
    void context_created(WebKitWebContext* context) override;
    bool controls_web_views() const override { return true; }
    void window_created(GtkWindow* window, WebKitWebView* view) override;
    // When TESSALINE_TEST_FOREIGN_PAGES is set.
    bool lets_pages_leave_origin() const override;

private:
    static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer self);
    static void on_close(WebKitWebView* view, gpointer window);

    WebKitWebView* view_ = nullptr;
};

}  // namespace tessaline::host
