// The GTK file dialogs under a real X server (Xvfb): shown from a worker
// thread as a command does, inspected as widgets, driven with xdotool.
#include "host/gtk_dialog_service.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "base/process.h"
#include "commands/command_table.h"
#include "commands/files/dialog.h"
#include "support/recording_responder.h"
#include "support/temp_folder.h"

// Last: Xlib's macros (None, Bool…) would break the headers above.
#include <gdk/gdkx.h>

namespace tessaline {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::TempFolder;

// Runs the GTK main loop on this (the main) thread until `done` or time-out.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // The deadline is checked before each iteration. A done that is already true returns at once,
    // and a timeout returns false without failing the test.
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        // The iteration does not block; when nothing was pending, a 5 ms sleep keeps the loop from
        // spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

template <class T>
bool ready(const std::future<T>& future) {
    // A zero wait polls the future without blocking the thread that pumps the loop.
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The mapped toplevel of the given type, if any.
GtkWindow* find_window(GType type) {
    // The last mapped match in the list wins. Unmapped windows of the type, such as a hidden
    // dialog, are skipped.
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_mapped(widget)) found = GTK_WINDOW(widget);
    }
    // Only the list is freed; the widgets in it were not referenced for it.
    g_list_free(windows);
    return found;
}

GtkWindow* wait_for_window(GType type) {
    GtkWindow* window = nullptr;
    // The assignment inside the predicate keeps the match. After the 20 s time-out the result is
    // null, which callers check with ASSERT_NE.
    pump_until([&] { return (window = find_window(type)) != nullptr; });
    return window;
}

std::string take(gchar* text) {
    // Takes ownership of a GLib-allocated string and frees it; null becomes "".
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

// Runs xdotool, keeping the main loop going so that the window can answer.
void xdotool(std::vector<std::string> args) {
    // xdotool runs on another thread while this one keeps pumping. GTK can then answer the X
    // events that xdotool waits on.
    auto done = std::async(std::launch::async, [args] { return run_process("xdotool", args); });
    ASSERT_TRUE(pump_until([&] { return ready(done); }));
    const ProcessOutput output = done.get();
    ASSERT_EQ(output.exit_code, 0) << output.err;
}

// Gives the window the keyboard (there is no window manager under Xvfb).
// A window that GTK has just mapped may not be viewable on the server yet.
void focus(GtkWindow* window) {
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)));
    ProcessOutput output;
    // Up to 50 tries with 100 ms of loop between them, so a window that only just became viewable
    // on the server gets time.
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto done = std::async(std::launch::async, [xid] {
            return run_process("xdotool", {"windowfocus", "--sync", std::to_string(xid)});
        });
        pump_until([&] { return ready(done); });
        output = done.get();
        if (output.exit_code == 0) break;
        pump_until([] { return false; }, std::chrono::milliseconds(100));
    }
    ASSERT_EQ(output.exit_code, 0) << output.err;
    // EXPECT rather than ASSERT: the test goes on even if GTK has not marked the window active
    // within 5 s.
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(window); }, std::chrono::seconds(5)));
}

// The folder a chooser shows, once it has loaded it.
std::string shown_folder(GtkWindow* chooser) {
    std::string folder;
    // The folder reads as empty until the chooser has loaded it; after 10 s the empty text is
    // returned.
    pump_until([&] { return !(folder = take(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)))).empty(); },
               std::chrono::seconds(10));
    return folder;
}

void type_keys(GtkWindow* window, std::vector<std::string> keys) {
    focus(window);
    // Prepends the subcommand and delay, so {"Return"} runs "xdotool key --delay 60 Return".
    keys.insert(keys.begin(), {"key", "--delay", "60"});
    xdotool(keys);
}

void type_text(GtkWindow* window, const std::string& text) {
    focus(window);
    xdotool({"type", "--delay", "60", text});
}

// Waits until the focused entry shows `text`, then lets the chooser finish
// loading the folder it names: Return before that is dropped.
void wait_for_focused_text(GtkWindow* window, const std::string& text) {
    EXPECT_TRUE(pump_until(
        [&] {
            GtkWidget* focused = gtk_window_get_focus(window);
            // Matches only when the focused widget is an entry whose text equals the whole
            // expected text.
            return focused != nullptr && GTK_IS_ENTRY(focused) && text == gtk_entry_get_text(GTK_ENTRY(focused));
        },
        std::chrono::seconds(10)))
        << "the typed text did not arrive";
    // One more second of loop after the text arrives, so that the chooser can finish loading
    // before Return is sent.
    pump_until([] { return false; }, std::chrono::seconds(1));
}

// Cancels every open dialog, as often as they reappear (bounded).
void close_dialogs() {
    // At most five rounds of cancel plus one second of loop. A dialog that shows again after a
    // cancel, such as the chooser after its replace question, is cancelled in the next round.
    for (int round = 0; round < 5; ++round) {
        GtkWindow* window = find_window(GTK_TYPE_DIALOG);
        if (window == nullptr) return;
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
        pump_until([] { return false; }, std::chrono::seconds(1));
    }
}

// A dialog command on a worker thread. Whatever the test did, the worker is
// released at the end: its open dialogs are cancelled.
class WorkerPick {
public:
    // State is shared with the thread, so it stays valid if the thread is detached and outlives
    // this object.
    explicit WorkerPick(std::function<std::optional<std::string>()> body) : state_(std::make_shared<State>()) {
        thread_ = std::thread([state = state_, body = std::move(body)] {
            // The dialog call runs without the lock; only storing the result takes it, so done()
            // and answer() never wait on the dialog.
            auto result = body();
            std::lock_guard lock(state->mutex);
            state->result = std::move(result);
            state->done = true;
        });
    }
    ~WorkerPick() {
        // An unfinished worker gets its dialogs cancelled and up to 10 s of loop. The dialogs are
        // served by this thread's loop, so nothing else would close them.
        if (!done()) {
            close_dialogs();
            pump_until([this] { return done(); }, std::chrono::seconds(10));
        }
        if (done()) {
            thread_.join();
        } else {
            // A worker still not done after that is detached rather than joined; it writes only
            // into the shared State.
            thread_.detach();
        }
    }
    bool done() const {
        std::lock_guard lock(state_->mutex);
        return state_->done;
    }
    // Waits (running the loop) for the answer.
    std::optional<std::string> answer() {
        // On time-out the expectation fails and the stored result is returned as it stands:
        // std::nullopt if the worker never finished.
        EXPECT_TRUE(pump_until([this] { return done(); })) << "the dialog did not answer";
        std::lock_guard lock(state_->mutex);
        return state_->result;
    }

private:
    struct State {
        std::mutex mutex;
        bool done = false;
        std::optional<std::string> result;
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The title that the X server holds for the window, as a window manager
// reads it.
std::string x_title(GtkWindow* window) {
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)));
    const std::string out = run_process("xprop", {"-id", std::to_string(xid), "-notype", "_NET_WM_NAME"}).out;
    const std::size_t open = out.find('"');
    const std::size_t close = out.rfind('"');
    return open == std::string::npos || close == open ? "<none>" : out.substr(open + 1, close - open - 1);
}

bool filter_accepts(GtkFileFilter* filter, const char* name) {
    GtkFileFilterInfo info{};
    // Only the display name is filled in, so the filter is tested on the file name alone.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(filter, &info);
}

std::vector<GtkFileFilter*> filters_of(GtkWindow* chooser) {
    std::vector<GtkFileFilter*> filters;
    // The list is freed; the filters themselves stay owned by the chooser.
    GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    for (GSList* item = list; item != nullptr; item = item->next) filters.push_back(GTK_FILE_FILTER(item->data));
    g_slist_free(list);
    return filters;
}

class GtkDialogs : public ::testing::Test {
protected:
    // Runs once per suite. The environment is set before gtk_init_check so GTK reads it, and the
    // static folder lasts until the program exits.
    static void SetUpTestSuite() {
        // GTK's settings and recent files stay out of the real home.
        static TempFolder home;
        g_setenv("NO_AT_BRIDGE", "1", TRUE);
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        // Keeps GTK's own chooser in this process, so the tests can find it among the toplevels
        // and inspect it as widgets.
        g_setenv("GTK_USE_PORTAL", "0", TRUE);
        g_setenv("XDG_DATA_HOME", (home / "data").c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
        // A failed init is recorded rather than asserted, so each test reports the missing display
        // from SetUp.
        initialised_ = gtk_init_check(nullptr, nullptr);
    }
    void SetUp() override { ASSERT_TRUE(initialised_) << "needs an X display (run under xvfb-run)"; }
    // Leftover dialogs are cancelled so that the next test's find_window cannot match them.
    void TearDown() override { close_dialogs(); }

    std::unique_ptr<WorkerPick> pick_on_worker(std::function<std::optional<std::string>(DialogService&)> pick) {
        // The worker reaches service_ through this. Each test's WorkerPick is destroyed before the
        // fixture's members.
        return std::make_unique<WorkerPick>([this, pick] { return pick(service_); });
    }

    static inline bool initialised_ = false;
    GtkDialogService service_;
    TempFolder dir_;
};

// The chooser opened from a worker must be a parentless, non-modal open dialog with no grab. It
// must have a single filter that takes the video extensions in any case and refuses near misses
// such as "c.mp4.part", "mp4" and "e.m4v".
TEST_F(GtkDialogs, VideoDialogHasNoParentAndOnlyItsFilterInAnyLetterCase) {
    auto answer = pick_on_worker([](DialogService& d) { return pick_video_file(d); });
    GtkWindow* chooser = wait_for_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(chooser, nullptr);
    // No title of the program's: the toolkit's default (the application's
    // name) is what the window manager shows.
    EXPECT_EQ(x_title(chooser), g_get_application_name());
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_EQ(gtk_window_get_transient_for(chooser), nullptr);
    EXPECT_FALSE(gtk_window_get_modal(chooser));
    EXPECT_EQ(gtk_grab_get_current(), nullptr) << "a grab would block the main window";

    const auto filters = filters_of(chooser);
    ASSERT_EQ(filters.size(), 1u) << "one filter, none for all files";
    EXPECT_STREQ(gtk_file_filter_get_name(filters[0]), "视频文件");
    EXPECT_EQ(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser)), filters[0]);
    for (const char* name : {"a.mp4", "B.MP4", "c.Mov", "d.avi", "e.MKV", "f.wmv", "g.Flv", "h.WebM", "比赛.mp4"}) {
        EXPECT_TRUE(filter_accepts(filters[0], name)) << name;
    }
    for (const char* name : {"a.mp3", "b.tessa", "mp4", "c.mp4.part", "d.mpeg", "e.m4v"}) {
        EXPECT_FALSE(filter_accepts(filters[0], name)) << name;
    }

    // Escape cancels the chooser, and a cancelled pick answers std::nullopt.
    type_keys(chooser, {"Escape"});
    EXPECT_EQ(answer->answer(), std::nullopt) << "cancel answers nothing";
}

TEST_F(GtkDialogs, MarkerDialogAnswersTheTypedFile) {
    const std::string marker = dir_.write("match.TESSA", "x");
    auto answer = pick_on_worker([](DialogService& d) { return pick_marker_file(d); });
    GtkWindow* chooser = wait_for_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(chooser, nullptr);
    const auto filters = filters_of(chooser);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_STREQ(gtk_file_filter_get_name(filters[0]), "打点文件");
    for (const char* name : {"a.tessa", "match.TESSA", "b.json", "c.TXT", "d.Csv"})
        EXPECT_TRUE(filter_accepts(filters[0], name)) << name;
    for (const char* name : {"a.mp4", "b.xml", "c.tes"}) EXPECT_FALSE(filter_accepts(filters[0], name)) << name;

    // ctrl+l gives the chooser a location entry, so the whole path can be typed into it.
    type_keys(chooser, {"ctrl+l"});
    type_text(chooser, marker);
    wait_for_focused_text(chooser, marker);
    type_keys(chooser, {"Return"});
    EXPECT_EQ(answer->answer(), marker);
}

// The typed name has no extension, and the answer gains ".mp4": "final cut" gives folder + "/final
// cut.mp4".
TEST_F(GtkDialogs, SaveDialogProposesNameAndFolderAndAddsTheExtension) {
    const std::string folder = dir_ / "输出";
    fs::create_directory(folder);
    auto answer = pick_on_worker([&](DialogService& d) { return pick_save_path(d, folder, "multi_angle_1.mp4"); });
    GtkWindow* chooser = wait_for_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(x_title(chooser), g_get_application_name());
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_EQ(take(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser))), "multi_angle_1.mp4");
    EXPECT_EQ(shown_folder(chooser), folder);
    const auto filters = filters_of(chooser);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_STREQ(gtk_file_filter_get_name(filters[0]), "MP4 视频");
    EXPECT_TRUE(filter_accepts(filters[0], "x.MP4"));
    EXPECT_FALSE(filter_accepts(filters[0], "x.mov"));

    // ctrl+a selects the proposed name so that the typed text replaces it.
    type_keys(chooser, {"ctrl+a"});
    type_text(chooser, "final cut");
    wait_for_focused_text(chooser, "final cut");
    type_keys(chooser, {"Return"});
    EXPECT_EQ(answer->answer(), folder + "/final cut.mp4");
}

TEST_F(GtkDialogs, SaveDialogWithoutFolderStillProposesTheName) {
    // An empty folder still leaves the proposed name in the name field.
    auto answer = pick_on_worker([](DialogService& d) { return pick_save_path(d, "", "合集.mp4"); });
    GtkWindow* chooser = wait_for_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(take(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser))), "合集.mp4");
    type_keys(chooser, {"Escape"});
    EXPECT_EQ(answer->answer(), std::nullopt);
}

TEST_F(GtkDialogs, ReplacingAFileIsAskedFirst) {
    const std::string existing = dir_.write("final.mp4", "old");
    // The first pass declines to replace and the second accepts; each pass starts a new pick.
    for (const bool replace : {false, true}) {
        auto answer =
            pick_on_worker([&](DialogService& d) { return pick_save_path(d, dir_.path().string(), "x.mp4"); });
        GtkWindow* chooser = wait_for_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
        ASSERT_NE(chooser, nullptr);
        // Typed without the extension: the question is about final.mp4.
        type_keys(chooser, {"ctrl+a"});
        type_text(chooser, "final");
        wait_for_focused_text(chooser, "final");
        type_keys(chooser, {"Return"});

        GtkWindow* question = wait_for_window(GTK_TYPE_MESSAGE_DIALOG);
        ASSERT_NE(question, nullptr);
        EXPECT_STREQ(gtk_window_get_title(question), "确认另存为");
        gchar* text = nullptr;
        g_object_get(question, "text", &text, nullptr);
        EXPECT_EQ(take(text), "final.mp4 已存在。");
        // The worker stays blocked while the question is open.
        EXPECT_FALSE(answer->done());

        if (replace) {
            type_keys(question, {"alt+y"});
            // Accepting answers the existing file's path as it is.
            EXPECT_EQ(answer->answer(), existing);
        } else {
            type_keys(question, {"Escape"});
            // Back in the save dialog, where the user was.
            GtkWindow* again = wait_for_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(take(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(again))), "final.mp4");
            EXPECT_EQ(shown_folder(again), dir_.path().string());
            type_keys(again, {"Escape"});
            EXPECT_EQ(answer->answer(), std::nullopt);
        }
    }
    // "old" is three bytes; the size is unchanged after both passes.
    EXPECT_EQ(fs::file_size(existing), 3u) << "the dialog itself never writes";
}

// A plain window with an entry and a 20 ms ticker. While the chooser is open, text typed into the
// window must arrive, and the ticker must run more than three times.
TEST_F(GtkDialogs, MainWindowStaysUsableWhileADialogIsOpen) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(window); }));

    int ticks = 0;
    const guint timer = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_CONTINUE;
        },
        &ticks);

    auto answer = pick_on_worker([](DialogService& d) { return pick_video_file(d); });
    GtkWindow* chooser = wait_for_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(chooser, nullptr);
    const int ticks_at_open = ticks;
    type_text(GTK_WINDOW(window), "abc");
    EXPECT_TRUE(
        pump_until([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "abc"; }, std::chrono::seconds(5)))
        << "typed text did not reach the main window";
    EXPECT_GT(ticks, ticks_at_open + 3) << "the main loop kept running";
    EXPECT_FALSE(answer->done()) << "the worker still waits for the dialog";
    EXPECT_NE(find_window(GTK_TYPE_FILE_CHOOSER_DIALOG), nullptr);

    type_keys(chooser, {"Escape"});
    EXPECT_EQ(answer->answer(), std::nullopt);
    g_source_remove(timer);
    gtk_widget_destroy(window);
}

TEST_F(GtkDialogs, CommandTaskWaitsForTheDialogAndAnswersThePage) {
    // Goes through dispatch_command. The command answers the recording responder only after the
    // chooser closes; Return accepts the proposed "a.mp4" in dir_.
    auto app = std::make_shared<AppHandle>();
    app->dialogs = std::make_shared<GtkDialogService>();
    auto responder = std::make_shared<testing::RecordingResponder>();
    ASSERT_TRUE(dispatch_command(
        Call{"pick_save_path", nlohmann::json{{"defaultDir", dir_.path().string()}, {"defaultFileName", "a.mp4"}},
             "main", responder, app}));
    GtkWindow* chooser = wait_for_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(responder->answer_count(), 0);
    type_keys(chooser, {"Return"});
    ASSERT_TRUE(pump_until([&] { return responder->answer_count() == 1; }));
    auto result = responder->wait();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok) << result->error;
    // Expected value: dir_ joined with the proposed name "a.mp4".
    EXPECT_EQ(result->value, dir_ / "a.mp4");
}

// Here show is called from an idle callback on the main thread itself. The ticker and the closer
// can only advance while show is still running if the loop keeps going.
TEST_F(GtkDialogs, ShownFromTheMainLoopItselfKeepsTheLoopRunning) {
    std::optional<std::optional<DialogChoice>> answer;
    int ticks = 0;
    const guint timer = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    // The dialog closes itself from a timer once the ticker has run ten more
    // times while it is open: only a running loop gets there. Counting ticks
    // rather than waiting a fixed time keeps a slow, loaded machine (where
    // building the chooser alone can take longer than any fixed wait) honest.
    struct Closer {
        const int* ticks;
        // -1 means the chooser has not been seen yet; the ten ticks are counted from its first
        // sighting.
        int ticks_when_shown = -1;
    };
    Closer closer{&ticks};
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* c = static_cast<Closer*>(data);
            GtkWindow* chooser = find_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
            if (!chooser) return G_SOURCE_CONTINUE;
            if (c->ticks_when_shown < 0) c->ticks_when_shown = *c->ticks;
            if (*c->ticks - c->ticks_when_shown < 10) return G_SOURCE_CONTINUE;
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        },
        &closer);
    // Pointers to the fixture's service and to answer, which is set only once show has returned.
    struct Context {
        GtkDialogService* service;
        std::optional<std::optional<DialogChoice>>* answer;
    } context{&service_, &answer};
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* c = static_cast<Context*>(data);
            *c->answer =
                c->service->show(DialogRequest{DialogRequest::Kind::open_file, {{"视频文件", {"mp4"}}}, {}, {}, {}});
            return G_SOURCE_REMOVE;
        },
        &context);
    ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
    // The outer optional shows that show returned; the inner std::nullopt is the cancelled choice.
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_GE(ticks, 10);
    // Only the ticker is removed here; the closer removed itself when it cancelled the chooser.
    g_source_remove(timer);
}

}  // namespace
}  // namespace tessaline
