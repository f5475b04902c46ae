#include "host/ipc_bridge.h"

#include <atomic>
#include <memory>
#include <thread>

#include "base/byte_budget.h"
#include "base/json_text.h"
#include "base/startup_report.h"
#include "host/asset_scheme.h"
#include "host/glib_holders.h"
#include "host/ipc_script.h"
#include "host_core/page_origin.h"

namespace tessaline::host {

namespace {

// A reply waiting for its answer. Touched on the main thread only.
struct PendingReply {
    ScriptReplyHolder reply;
    std::weak_ptr<IpcBridge::PageLife> page;  // gone once the page that asked is gone
    std::string envelope;
};

// Answers made but not yet handed to WebKit. A burst of large answers (a
// marker file read thousands of times) waits on its workers rather than
// piling up in the main loop's queue.
constexpr std::size_t kAnswersOnTheirWay = 64 << 20;

ByteBudget& answers_on_their_way() {
    static auto* budget = new ByteBudget(kAnswersOnTheirWay);
    return *budget;
}

gboolean deliver_on_main_loop(gpointer data) {
    const std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
    // An answer for a page whose web process died has no one to go to.
    if (const auto page = pending->page.lock()) {
        --page->unanswered;
        // Text only, never a JavaScript value: values of a context other than
        // WebKit's own for the message wore its allocator down until the
        // program died, and WebKit's own context is not ours to keep. The page
        // script reads the envelope from the refusal's message; WebKit has no
        // text path that fulfils the promise.
        webkit_script_message_reply_return_error_message(pending->reply.get(), pending->envelope.c_str());
    }
    answers_on_their_way().give_back(pending->envelope.size());
    return G_SOURCE_REMOVE;
}

// Answers once, from any thread: the envelope {"ok":true,"value":…} or
// {"ok":false,"error":"…"} goes to the main loop through g_idle_add, which
// never runs the callback on the calling thread.
class ReplyResponder : public Responder {
public:
    // Made on the main thread, as the call comes.
    ReplyResponder(WebKitScriptMessageReply* reply, const std::shared_ptr<IpcBridge::PageLife>& page)
        : pending_(new PendingReply{ScriptReplyHolder(webkit_script_message_reply_ref(reply)), page, {}}) {
        ++page->unanswered;
    }
    ~ReplyResponder() override {
        // Every routed call is answered before it is released; should one not
        // be, the page still hears of it rather than getting undefined.
        answer({{"ok", false}, {"error", "the call ended without an answer"}});
    }
    void resolve(JsonValue value) override { answer({{"ok", true}, {"value", std::move(value)}}); }
    void reject(std::string text) override { answer({{"ok", false}, {"error", std::move(text)}}); }

private:
    void answer(const JsonValue& envelope) {
        PendingReply* pending = pending_.exchange(nullptr);
        if (pending == nullptr) return;
        pending->envelope = encode_json(envelope);
        // The main loop makes the room, so it never waits for it.
        if (std::this_thread::get_id() == main_thread_) {
            answers_on_their_way().take_now(pending->envelope.size());
        } else {
            answers_on_their_way().take(pending->envelope.size());
        }
        g_idle_add(&deliver_on_main_loop, pending);
    }
    std::atomic<PendingReply*> pending_;
    const std::thread::id main_thread_ = std::this_thread::get_id();
};

bool is_own_page(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && is_own_page_address(uri, kOrigin);
}

}  // namespace

IpcBridge::IpcBridge(IpcRoutes routes, std::shared_ptr<const AppHandle> app)
    : routes_(std::move(routes)), app_(std::move(app)) {}

void IpcBridge::attach(WebKitUserContentManager* manager, WebKitWebView* view, std::string label) {
    Attachment* attachment = attachments_.emplace_back(std::make_unique<Attachment>()).get();
    attachment->bridge = this;
    attachment->manager = manager;
    attachment->view = view;
    attachment->label = std::move(label);
    attachment->routes = routes_;
    attachment->routes.hold_unanswered = [attachment](std::shared_ptr<Responder> responder) {
        write_error_line("dropped an IPC call without the invoke key or from a page not our own");
        attachment->held.push_back(std::move(responder));
    };
    install_script(*attachment);

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kIpcHandlerName, nullptr);
    const std::string signal = std::string("script-message-with-reply-received::") + kIpcHandlerName;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(&IpcBridge::on_message), attachment);
    g_signal_connect(view, "load-changed", G_CALLBACK(&IpcBridge::on_load_changed), attachment);
}

void IpcBridge::install_script(Attachment& attachment) {
    if (attachment.script) webkit_user_content_manager_remove_script(attachment.manager, attachment.script.get());
    // Into every top-level document: the script itself leaves all but our
    // own pages alone, the bare origin included, which no allow-list
    // pattern matches.
    const std::string source =
        ipc_setup_script(attachment.routes.invoke_key, kOrigin, attachment.announce_cut_off_calls);
    attachment.script.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(attachment.manager, attachment.script.get());
}

void IpcBridge::renew_page(WebKitWebView* view) {
    for (auto& attachment : attachments_) {
        if (attachment->view != view) continue;
        // Held calls are never answered: they cut nothing off.
        attachment->announce_cut_off_calls = attachment->page->unanswered > static_cast<int>(attachment->held.size());
        // First the page, so that the held replies' answers are discarded too.
        attachment->page = std::make_shared<PageLife>();
        attachment->held.clear();
        attachment->routes.invoke_key = new_invoke_key();
        install_script(*attachment);
    }
}

void IpcBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* attachment = static_cast<Attachment*>(data);
    // Once the page after a crash has its document (and its script), the
    // pages after it load without the notice.
    if (event != WEBKIT_LOAD_COMMITTED || !attachment->announce_cut_off_calls) return;
    attachment->announce_cut_off_calls = false;
    install_script(*attachment);
}

gboolean IpcBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
    auto* attachment = static_cast<Attachment*>(data);
    IpcBridge& bridge = *attachment->bridge;

    std::optional<IpcMessage> parsed;
    if (jsc_value_is_string(message)) {
        char* text = jsc_value_to_string(message);
        parsed = parse_ipc_message(text);
        g_free(text);
    }
    auto responder = std::make_shared<ReplyResponder>(reply, attachment->page);
    if (!parsed) {
        // Not our bridge's message: it carries no key.
        attachment->routes.hold_unanswered(std::move(responder));
        return TRUE;
    }
    if (parsed->unreadable) {
        refuse_unreadable_ipc_call(attachment->routes, parsed->key, is_own_page(attachment->view), std::move(responder),
                                   std::move(*parsed->unreadable));
        return TRUE;
    }
    Call call;
    call.name = std::move(parsed->cmd);
    call.payload = std::move(parsed->payload);
    call.window_label = attachment->label;
    call.responder = std::move(responder);
    call.app = bridge.app_;
    route_ipc_call(attachment->routes, parsed->key, is_own_page(attachment->view), std::move(call));
    return TRUE;
}

}  // namespace tessaline::host
