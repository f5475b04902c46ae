#pragma once
// Keeps a web view on the program's own pages.
#include <webkit2/webkit2.h>

namespace tessaline::host {

// Refuses every navigation of `view` to an address outside our own origin
// (a link, a script, a form or a new window): no foreign document ever shows
// in the window. WebKit does not say whether a navigation is the window's or
// a frame's, so frames are held to the same rule; the page has none.
void keep_on_own_pages(WebKitWebView* view);

}  // namespace tessaline::host
