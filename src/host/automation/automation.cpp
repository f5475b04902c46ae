#include "host/automation/automation.h"

#include <cstdlib>

#include "host/glib_holders.h"

namespace tessaline::host {

void AutomationHooks::context_created(WebKitWebContext* context) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&AutomationHooks::on_automation_started), this);
}

void AutomationHooks::window_created(GtkWindow* window, WebKitWebView* view) {
    view_ = view;
    // A session that closes its browsing context closes the window, which
    // ends the program as a user's close does.
    g_signal_connect(view, "close", G_CALLBACK(&AutomationHooks::on_close), window);
}

bool AutomationHooks::lets_pages_leave_origin() const {
    const char* value = std::getenv("TESSALINE_TEST_FOREIGN_PAGES");
    return value != nullptr && *value != '\0';
}

void AutomationHooks::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    const ApplicationInfoHolder info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), "tessaline-studio");
    webkit_application_info_set_version(info.get(), 0, 1, 5);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(&AutomationHooks::on_create_web_view), self);
}

WebKitWebView* AutomationHooks::on_create_web_view(WebKitAutomationSession*, gpointer self) {
    // The session drives the one window the program has.
    return static_cast<AutomationHooks*>(self)->view_;
}

void AutomationHooks::on_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace tessaline::host
