#pragma once
// A window of the configuration's window list with its web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "config/app_config.h"
#include "config/window_icon.h"

namespace tessaline::host {

struct AppWindow {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
};

// The address of a window's page: an application page ("index.html") is
// served under the program's own origin; a full URL is taken as it is.
std::string page_address(const WindowSettings& settings);

// Makes the window and its web view from the settings, not yet shown nor
// loading. Throws std::runtime_error when GTK or WebKit cannot make them.
AppWindow make_app_window(const WindowSettings& settings, const WindowIcon& icon, WebKitWebContext* context,
                          bool controlled_by_automation);

// Shows the window and starts loading its page.
void show_app_window(const AppWindow& window, const WindowSettings& settings);

}  // namespace tessaline::host
