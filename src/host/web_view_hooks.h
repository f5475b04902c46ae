#pragma once
// What a build of the program may add to the web view: the test build with
// WebKit automation uses it; the shipped program uses none.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tessaline::host {

class WebViewHooks {
public:
    virtual ~WebViewHooks() = default;
    // The web context exists; no web view does yet.
    virtual void context_created(WebKitWebContext* context) = 0;
    // Whether web views are created as controlled by automation.
    virtual bool controls_web_views() const = 0;
    virtual void window_created(GtkWindow* window, WebKitWebView* view) = 0;
    // Whether the web views may leave our own pages: only a test that shows
    // what a foreign document can do lets them.
    virtual bool lets_pages_leave_origin() const = 0;
};

}  // namespace tessaline::host
