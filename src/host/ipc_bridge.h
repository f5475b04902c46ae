#pragma once
// The calls of a web view's page: the script message handler "ipc"
// (registered with reply) feeding route_ipc_call, and the answers marshalled
// back to the main loop from whichever thread finishes a call.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/ipc_router.h"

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

private:
    struct Attachment {
        IpcBridge* bridge;
        WebKitWebView* view;
        std::string label;
    };
    // A call without the right key: noted on standard error, never answered.
    void hold(std::shared_ptr<Responder> responder);
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data);

    IpcRoutes routes_;
    std::shared_ptr<const AppHandle> app_;
    std::vector<std::unique_ptr<Attachment>> attachments_;
    // Calls that must never be answered (a wrong key): a released reply
    // would settle the page's promise.
    std::vector<std::shared_ptr<Responder>> held_;
};

}  // namespace tessaline::host
