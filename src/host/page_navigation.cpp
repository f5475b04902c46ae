/*
 * Keeps a view on the program's own origin: a decide-policy handler lets navigations to own
 * addresses go on as usual and ignores every other one.
 */
#include "host/page_navigation.h"

#include "host/asset_scheme.h"
#include "host_core/page_origin.h"

namespace tessaline::host {

namespace {

gboolean decide_navigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Only navigation and new-window decisions are checked; response decisions pass untouched.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses: WebKit decides as usual
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // FALSE hands the decision back to WebKit's default handling. A request without a URI counts
    // as foreign.
    if (address != nullptr && is_own_page_address(address, kOrigin)) return FALSE;
    // Ignoring the decision and returning TRUE stops the navigation and ends the signal's
    // handling.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void keep_on_own_pages(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(&decide_navigation), nullptr);
}

}  // namespace tessaline::host
