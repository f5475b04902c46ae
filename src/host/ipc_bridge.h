#pragma once
// The calls of a web view's page: the script message handler "ipc"
// (registered with reply) feeding route_ipc_call, and the answers marshalled
// back to the main loop from whichever thread finishes a call.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "host/glib_holders.h"
#include "host_core/ipc_router.h"

namespace tessaline::host {

class IpcBridge {
public:
    IpcBridge(IpcRoutes routes, std::shared_ptr<const AppHandle> app);
    IpcBridge(const IpcBridge&) = delete;
    IpcBridge& operator=(const IpcBridge&) = delete;

    // Injects the page's side of the bridge into the program's own pages and
    // takes the calls that `view`'s pages post. `label` is the window's label,
    // the one the permission gate sees. Both live as long as the process.
    void attach(WebKitUserContentManager* manager, WebKitWebView* view, std::string label);

    // `view`'s page died with its web process: the answers still due to it
    // are discarded when they come, and the next page gets a fresh key. When
    // answers were still due, the next page is told that it replaces a page
    // whose calls were cut off.
    void renew_page(WebKitWebView* view);

    // Lives as long as one page of a view; answers check it is still there.
    // Touched on the main thread only.
    struct PageLife {
        int unanswered = 0;  // its calls whose answers have not reached it, held ones included
    };

private:
    struct Attachment {
        IpcBridge* bridge = nullptr;
        WebKitUserContentManager* manager = nullptr;
        WebKitWebView* view = nullptr;
        std::string label;
        IpcRoutes routes;  // the bridge's, with the key of this view's page
        UserScriptHolder script;
        std::shared_ptr<PageLife> page = std::make_shared<PageLife>();
        // Calls that must never be answered (a wrong key, or a page not our
        // own): a released reply would settle the page's promise.
        std::vector<std::shared_ptr<Responder>> held;
        // The next page that loads hears that its predecessor died with
        // calls unanswered; the pages after it do not.
        bool announce_cut_off_calls = false;
    };
    // Gives the page's side of the bridge, with the attachment's key, to the
    // pages that load from now on.
    static void install_script(Attachment& attachment);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data);

    IpcRoutes routes_;
    std::shared_ptr<const AppHandle> app_;
    std::vector<std::unique_ptr<Attachment>> attachments_;
};

}  // namespace tessaline::host
