// The bridge between a real web view and the routes, under a real X server
// (Xvfb): answers that come long after the page's last message, calls held
// without the key or from a page that is not ours, and answers still due to
// a page that died. Built on its own so that the sanitizer build runs it.
#include "host/ipc_bridge.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "host/asset_scheme.h"
#include "host/glib_holders.h"
#include "host/web_process_recovery.h"
#include "support/packed_table.h"

namespace tessaline {
namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
using namespace std::chrono_literals;

// WebKit lets go of the context in which it hands over script messages
// after 10 s without one; the late answers come after that.
constexpr auto kQuiet = 11s;

template <class Done>
bool pump_until(Done done, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
    }
    return true;
}

void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
}

// The contexts of WebKit's in which script messages reached the bridge, and
// how many of them are gone. Connected before the bridge, so it sees every
// message first.
struct MessageContexts {
    int messages = 0;
    int contexts = 0;
    int released = 0;
    std::vector<JSCContext*> seen;
    Clock::time_point last_message;

    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply*, gpointer data) {
        auto* self = static_cast<MessageContexts*>(data);
        ++self->messages;
        self->last_message = Clock::now();
        JSCContext* context = jsc_value_get_context(message);
        if (std::find(self->seen.begin(), self->seen.end(), context) == self->seen.end()) {
            self->seen.push_back(context);
            ++self->contexts;
            g_object_weak_ref(G_OBJECT(context), &MessageContexts::on_released, self);
        }
        return FALSE;  // on to the bridge
    }
    static void on_released(gpointer data, GObject* context) {
        auto* self = static_cast<MessageContexts*>(data);
        ++self->released;
        std::erase(self->seen, reinterpret_cast<JSCContext*>(context));
    }
};

// `bytes` bytes of text with characters of one to four bytes in UTF-8.
std::string sized_text(std::size_t bytes) {
    static const std::string unit = "片段 clip ⚽ 🎬\n";
    std::string text;
    while (text.size() + unit.size() <= bytes) text += unit;
    text.append(bytes - text.size(), 'x');
    return text;
}

// Calls named "late" wait until the test answers them; "now" is answered at
// once; "sized" with a text of the size asked.
struct LateCommands {
    std::mutex mutex;
    std::vector<std::shared_ptr<Responder>> waiting;

    bool take(Call call) {
        if (call.name == "now") {
            call.responder->resolve(JsonValue("now"));
            return true;
        }
        if (call.name == "sized") {
            // A text of `bytes` bytes, answered from a worker as commands answer.
            const auto bytes = std::get<nlohmann::json>(call.payload).at("bytes").get<std::size_t>();
            std::thread([responder = call.responder, bytes] {
                responder->resolve(JsonValue(sized_text(bytes)));
            }).detach();
            return true;
        }
        if (call.name != "late") return false;
        std::lock_guard lock(mutex);
        waiting.push_back(std::move(call.responder));
        return true;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return waiting.size();
    }
    // Answers the waiting calls from worker threads, as commands do.
    void answer_from_workers(std::size_t first, std::size_t last) {
        std::vector<std::thread> workers;
        for (std::size_t i = first; i < last; ++i) {
            std::shared_ptr<Responder> responder;
            {
                std::lock_guard lock(mutex);
                responder = waiting.at(i);
            }
            workers.emplace_back([responder, i] {
                if (i % 2 == 0) {
                    responder->resolve(JsonValue{{"call", i}, {"text", "晚到的回答"}});
                } else {
                    responder->reject("处理失败: " + std::to_string(i));
                }
            });
        }
        for (auto& worker : workers) worker.join();
    }
};

class IpcBridgeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        context_ = webkit_web_context_new_ephemeral();
        host::register_asset_scheme(context_, assets_);
        manager_ = webkit_user_content_manager_new();
        view_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", manager_, nullptr));
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);

        g_signal_connect(manager_, "script-message-with-reply-received::ipc", G_CALLBACK(&MessageContexts::on_message),
                         &contexts_);
        IpcRoutes routes;
        routes.invoke_key = kKey;
        routes.command_handler = [this](Call call) { return commands_.take(std::move(call)); };
        bridge_ = std::make_unique<host::IpcBridge>(std::move(routes), std::make_shared<AppHandle>());
        bridge_->attach(manager_, view_, "main");
    }
    void TearDown() override {
        for (JSCContext* context : contexts_.seen) {
            g_object_weak_unref(G_OBJECT(context), &MessageContexts::on_released, &contexts_);
        }
        if (window_ != nullptr) gtk_widget_destroy(window_);
        pump_for(200ms);
        if (manager_ != nullptr) g_object_unref(manager_);
        if (context_ != nullptr) g_object_unref(context_);
    }

    void load_own_page() {
        loaded_ = false;
        const gulong handler = g_signal_connect(view_, "load-changed", G_CALLBACK(&IpcBridgeWindow::on_load), this);
        webkit_web_view_load_uri(view_, "tessaline://localhost/index.html");
        ASSERT_TRUE(pump_until([&] { return loaded_; })) << "the page did not load";
        g_signal_handler_disconnect(view_, handler);
        ASSERT_EQ(evaluate("typeof window.__TESSALINE_IPC__"), "\"object\"");
    }
    static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<IpcBridgeWindow*>(self)->loaded_ = true;
    }

    // Runs `script` in the page and gives its value as JSON text.
    std::string evaluate(const std::string& expression) {
        struct Outcome {
            bool done = false;
            std::string text;
        } outcome;
        const std::string script = "JSON.stringify((" + expression + ") ?? null)";
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                auto* outcome = static_cast<Outcome*>(data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
                if (value != nullptr) {
                    char* text = jsc_value_to_string(value);
                    outcome->text = text;
                    g_free(text);
                    g_object_unref(value);
                } else {
                    outcome->text = std::string("error: ") + error->message;
                    g_error_free(error);
                }
                outcome->done = true;
            },
            &outcome);
        EXPECT_TRUE(pump_until([&] { return outcome.done; })) << expression;
        return outcome.text;
    }
    json answers() { return json::parse(evaluate("window.__answers")); }
    // The same, in a fixed order: the workers answer in any order.
    json sorted_answers() {
        json all = answers();
        std::sort(all.begin(), all.end(), [](const json& a, const json& b) { return a.dump() < b.dump(); });
        return all;
    }

    // Starts `count` calls of `cmd` through the page's bridge; their
    // outcomes gather in window.__answers.
    void invoke(const std::string& cmd, int count) {
        evaluate("(window.__answers = window.__answers || [], 0)");
        for (int i = 0; i < count; ++i) {
            evaluate("(window.__TESSALINE_IPC__.invoke('" + cmd +
                     "', {}).then((v) => window.__answers.push({value: v}),"
                     " (e) => window.__answers.push({error: e, type: typeof e})), 0)");
        }
    }
    // Posts `text` to the message handler directly; a settled post shows in
    // window.__posts, as its value or the message of its refusal.
    void post(const std::string& text) {
        evaluate("(window.__posts = window.__posts || [], window.webkit.messageHandlers.ipc.postMessage(" +
                 json(text).dump() +
                 ").then((v) => window.__posts.push('value: ' + v), (e) => window.__posts.push('refusal: ' + "
                 "e.message)), 0)");
    }

    static constexpr const char* kKey = "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf";
    testing::PackedTable table_{{{"/index.html", testing::bytes("<!doctype html><title>t</title><p>页面</p>")}}};
    AssetTable assets_ = table_.table();
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* manager_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    MessageContexts contexts_;
    LateCommands commands_;
    std::unique_ptr<host::IpcBridge> bridge_;
    // Outlives the view, whose signals reach it until TearDown destroys it.
    std::unique_ptr<host::WebProcessRecovery> recovery_;
    bool page_lost_ = false;

    // Kills the page's web process and waits until the program's own
    // recovery has noticed; the page then loads afresh.
    void kill_web_process();
    bool loaded_ = false;
};

// This process's children of that name (the kernel's name, cut to 15 bytes).
std::vector<pid_t> children_named(const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && state != 'Z' && line.substr(open + 1, close - open - 1) == name) {
            found.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
        }
    }
    return found;
}

void IpcBridgeWindow::kill_web_process() {
    recovery_ = std::make_unique<host::WebProcessRecovery>(view_, "main", "tessaline://localhost/index.html", [this] {
        bridge_->renew_page(view_);
        page_lost_ = true;
    });
    const std::vector<pid_t> web_processes = children_named("WebKitWebProces");
    ASSERT_EQ(web_processes.size(), 1u);
    ASSERT_EQ(::kill(web_processes[0], SIGKILL), 0);
    ASSERT_TRUE(pump_until([&] { return page_lost_; }));
}

std::string keyed(const std::string& key, const std::string& cmd) {
    return json{{"key", key}, {"cmd", cmd}, {"args", json::object()}}.dump();
}

TEST_F(IpcBridgeWindow, LateAnswersHeldCallsAndAnswersToADeadPage) {
    load_own_page();
    invoke("late", 6);
    // Held for good: no key, a wrong key, another shape.
    post(keyed(std::string(64, '0'), "now"));
    post("no key");
    post(json{{"cmd", "now"}}.dump());
    ASSERT_TRUE(pump_until([&] { return commands_.count() == 6 && contexts_.messages == 9; }));

    // The calls wait, held or unanswered, and WebKit's own context of their
    // messages goes all the same: the bridge keeps none of it.
    EXPECT_TRUE(pump_until([&] { return contexts_.released == contexts_.contexts; }, kQuiet + 5s))
        << contexts_.released << " of " << contexts_.contexts << " contexts released";
    pump_until([&] { return Clock::now() - contexts_.last_message > kQuiet; }, kQuiet + 1s);

    // Answers from worker threads after the quiet reach the page unchanged.
    commands_.answer_from_workers(0, 4);
    ASSERT_TRUE(pump_until([&] { return answers().size() == 4; }));
    const json expected = json::array({
        {{"error", "处理失败: 1"}, {"type", "string"}},
        {{"error", "处理失败: 3"}, {"type", "string"}},
        {{"value", {{"call", 0}, {"text", "晚到的回答"}}}},
        {{"value", {{"call", 2}, {"text", "晚到的回答"}}}},
    });
    EXPECT_EQ(sorted_answers(), expected);
    pump_for(300ms);
    EXPECT_EQ(evaluate("window.__posts"), "[]") << "a held call was settled";

    // The page's web process is killed, and the window recovers as the
    // program's does: what was held is let go, the two answers still due
    // come late and go nowhere, and the next page has a new key.
    ASSERT_NO_FATAL_FAILURE(kill_web_process());
    commands_.answer_from_workers(4, 6);
    ASSERT_TRUE(pump_until([&] { return evaluate("typeof window.__TESSALINE_IPC__") == "\"object\""; }))
        << "the page did not come back";
    EXPECT_EQ(evaluate("window.__answers"), "null");
    // Two calls were still due when the page died: the next page hears of it,
    // and only that page.
    EXPECT_EQ(evaluate("window.__TESSALINE_IPC__.cutOff"), "true");
    load_own_page();
    EXPECT_EQ(evaluate("window.__TESSALINE_IPC__.cutOff"), "false");
    invoke("now", 1);
    ASSERT_TRUE(pump_until([&] { return answers().size() == 1; }));
    EXPECT_EQ(answers(), json::parse(R"([{"value":"now"}])"));
    post(keyed(kKey, "now"));
    pump_for(500ms);
    EXPECT_EQ(evaluate("window.__posts"), "[]") << "the old page's key still opens the bridge";
}

TEST_F(IpcBridgeWindow, BurstsOfAnswersOneAfterAnother) {
    // Sizes and numbers of answers that wore WebKit's allocator down while
    // answers were values of a JavaScript context of the bridge's own.
    load_own_page();
    for (const auto& [bytes, count] : {std::pair{16 * 1024, 300}, std::pair{400, 3000}, std::pair{1024 * 1024, 12}}) {
        SCOPED_TRACE(bytes);
        evaluate("(window.__burst = null, (async () => { let right = 0; const expected = " +
                 json(sized_text(bytes)).dump() + "; for (let i = 0; i < " + std::to_string(count) +
                 "; i += 1) { if (await window.__TESSALINE_IPC__.invoke('sized', {bytes: " + std::to_string(bytes) +
                 "}) === expected) right += 1; } return right; })().then((right) => { window.__burst = right; }, "
                 "(e) => { window.__burst = String(e); }), 0)");
        ASSERT_TRUE(pump_until([&] { return evaluate("window.__burst") != "null"; }, 120s));
        EXPECT_EQ(evaluate("window.__burst"), std::to_string(count));
    }
}

TEST_F(IpcBridgeWindow, ACrashWithOnlyHeldCallsCutsNothingOff) {
    load_own_page();
    post(keyed(std::string(64, '0'), "now"));
    post("no key");
    ASSERT_TRUE(pump_until([&] { return contexts_.messages == 2; }));
    ASSERT_NO_FATAL_FAILURE(kill_web_process());
    ASSERT_TRUE(pump_until([&] { return evaluate("typeof window.__TESSALINE_IPC__") == "\"object\""; }));
    EXPECT_EQ(evaluate("window.__TESSALINE_IPC__.cutOff"), "false");
}

TEST_F(IpcBridgeWindow, APageThatIsNotOursGetsNoAnswerEvenWithTheKey) {
    const std::string page = "<!doctype html><p>elsewhere</p>";
    for (const char* base : {"http://example.invalid/", "file:///tmp/", "tessaline://localhost.example/"}) {
        SCOPED_TRACE(base);
        loaded_ = false;
        const gulong handler = g_signal_connect(view_, "load-changed", G_CALLBACK(&IpcBridgeWindow::on_load), this);
        webkit_web_view_load_html(view_, page.c_str(), base);
        ASSERT_TRUE(pump_until([&] { return loaded_; }));
        g_signal_handler_disconnect(view_, handler);
        EXPECT_EQ(evaluate("typeof window.__TESSALINE_IPC__"), "\"undefined\"");

        const int before = contexts_.messages;
        post(keyed(kKey, "now"));
        ASSERT_TRUE(pump_until([&] { return contexts_.messages == before + 1; }));
        pump_for(500ms);
        EXPECT_EQ(evaluate("window.__posts"), "[]");
    }
    // Back on our own page the same call is answered.
    load_own_page();
    post(keyed(kKey, "now"));
    ASSERT_TRUE(pump_until([&] { return evaluate("window.__posts") != "[]"; }));
    // The answer is text alone, the envelope in the refusal's message.
    EXPECT_EQ(json::parse(evaluate("window.__posts")), json::array({R"(refusal: {"ok":true,"value":"now"})"}));
}

}  // namespace
}  // namespace tessaline
