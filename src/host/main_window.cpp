/*
 * Builds a configured GTK top-level window holding a WebKit web view, and later shows it and
 * points it at its page, as two separate steps. make_app_window applies the window settings, the
 * icon and the web view settings but loads nothing. show_app_window resolves the page through
 * page_address and starts the load. Anything the caller does with the returned AppWindow between
 * the two calls happens before the first load and before the window appears.
 */
#include "host/main_window.h"

#include <cmath>
#include <stdexcept>

#include "host/asset_scheme.h"
#include "host/glib_holders.h"

namespace tessaline::host {

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 799.5 gives 800 and 799.4 gives 799.
int pixels(double size) { return static_cast<int>(std::lround(size)); }

void set_size_limits(GtkWindow* window, const WindowSettings& s) {
    GdkGeometry geometry{};
    int hints = 0;
    // Either bound alone turns the minimum hint on, and the missing one counts as 0. For example,
    // minHeight 300 alone gives a minimum of 0 × 300.
    if (s.minWidth || s.minHeight) {
        geometry.min_width = pixels(s.minWidth.value_or(0));
        geometry.min_height = pixels(s.minHeight.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (s.maxWidth || s.maxHeight) {
        // A missing maximum becomes G_MAXINT, so only the given axis is limited. For example,
        // maxWidth 1024 alone gives 1024 × G_MAXINT.
        geometry.max_width = s.maxWidth ? pixels(*s.maxWidth) : G_MAXINT;
        geometry.max_height = s.maxHeight ? pixels(*s.maxHeight) : G_MAXINT;
        hints |= GDK_HINT_MAX_SIZE;
    }
    // With no limits in the settings, no geometry hints are set at all.
    if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
    // The pixels are static data: the pixbuf only points at them.
    const BytesHolder bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    // The arguments are 8-bit RGB with alpha and a row stride of kWidth * 4. That needs rgba to
    // hold kWidth × kHeight four-byte pixels with no row padding.
    const GObjectHolder<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, WindowIcon::kWidth, WindowIcon::kHeight, WindowIcon::kWidth * 4));
    gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

std::string page_address(const WindowSettings& settings) {
    // Anything containing "://" is used whole. Otherwise leading slashes are stripped and the rest
    // is joined to kOrigin: "/index.html" and "index.html" both give kOrigin + "/index.html", and
    // "" gives kOrigin + "/".
    if (settings.url.find("://") != std::string::npos) return settings.url;
    std::string path = settings.url;
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    return std::string(kOrigin) + "/" + path;
}

AppWindow make_app_window(const WindowSettings& s, const WindowIcon& icon, WebKitWebContext* context,
                          bool controlled_by_automation) {
    AppWindow made;
    made.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (made.window == nullptr) throw std::runtime_error("cannot create the window " + s.label);
    gtk_window_set_title(made.window, s.title.c_str());
    // Only the starting size: the user may resize the window within the limits set next, when
    // resizable.
    gtk_window_set_default_size(made.window, pixels(s.width), pixels(s.height));
    set_size_limits(made.window, s);
    gtk_window_set_resizable(made.window, s.resizable);
    gtk_window_set_deletable(made.window, s.closable);
    gtk_window_set_decorated(made.window, s.decorations);
    gtk_window_set_accept_focus(made.window, s.focusable);
    gtk_window_set_focus_on_map(made.window, s.focus);
    gtk_window_set_keep_above(made.window, s.alwaysOnTop);
    gtk_window_set_keep_below(made.window, s.alwaysOnBottom);
    gtk_window_set_skip_taskbar_hint(made.window, s.skipTaskbar);
    if (s.visibleOnAllWorkspaces) gtk_window_stick(made.window);
    if (s.center) gtk_window_set_position(made.window, GTK_WIN_POS_CENTER);
    // A position is applied only when both x and y are set; x alone is ignored. A move comes after
    // the centring request above.
    if (s.x && s.y) gtk_window_move(made.window, pixels(*s.x), pixels(*s.y));
    // Maximise and fullscreen are requested here, before the window is ever shown.
    if (s.maximized) gtk_window_maximize(made.window);
    if (s.fullscreen) gtk_window_fullscreen(made.window);
    set_icon(made.window, icon);

    // A fresh content manager for each window, so scripts and message handlers added to it reach
    // only this window's view.
    made.content = webkit_user_content_manager_new();
    made.view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", made.content,
                                     "is-controlled-by-automation", controlled_by_automation ? TRUE : FALSE, nullptr));
    if (made.view == nullptr) throw std::runtime_error("cannot create the web view of " + s.label);
    WebKitSettings* settings = webkit_web_view_get_settings(made.view);
    webkit_settings_set_enable_javascript(settings, !s.javascriptDisabled);
    // The user agent and devtools change WebKit's defaults only when set; a devtools value of
    // false turns the developer extras off explicitly.
    if (s.userAgent) webkit_settings_set_user_agent(settings, s.userAgent->c_str());
    if (s.devtools) webkit_settings_set_enable_developer_extras(settings, *s.devtools);
    // The view is the window's only child and fills it.
    gtk_container_add(GTK_CONTAINER(made.window), GTK_WIDGET(made.view));
    return made;
}

void show_app_window(const AppWindow& window, const WindowSettings& settings) {
    // The load starts before either widget is shown. A window whose settings say not visible still
    // loads its page.
    webkit_web_view_load_uri(window.view, page_address(settings).c_str());
    gtk_widget_show(GTK_WIDGET(window.view));
    if (settings.visible) gtk_widget_show(GTK_WIDGET(window.window));
}

}  // namespace tessaline::host
