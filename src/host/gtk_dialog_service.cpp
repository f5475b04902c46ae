#include "host/gtk_dialog_service.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tessaline {

namespace {

// GTK 3 globs are case-sensitive: "mp4" becomes "*.[mM][pP]4".
std::string any_case_glob(const std::string& extension) {
    std::string glob = "*.";
    for (const char c : extension) {
        const char lower = g_ascii_tolower(c);
        const char upper = g_ascii_toupper(c);
        if (lower == upper) {
            glob += c;
        } else {
            glob += '[';
            glob += lower;
            glob += upper;
            glob += ']';
        }
    }
    return glob;
}

bool entry_exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string take_gchar(gchar* text) {
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

// One dialog from the request to the answer. The worker waits on it; the
// main loop drives it through the chooser and, for a save dialog, the
// question whether to replace an existing file.
class DialogSession {
public:
    explicit DialogSession(DialogRequest request)
        : request_(std::move(request)), folder_(request_.directory), name_(request_.file_name) {}

    bool done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    std::optional<DialogChoice> wait() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
        return answer_;
    }

    // Main loop only from here on.
    static void open_chooser(const std::shared_ptr<DialogSession>& self);

private:
    static void on_chooser_response(GtkNativeDialog* chooser, gint response, gpointer data);
    static void on_replace_response(GtkDialog* question, gint response, gpointer data);

    void finish(std::optional<DialogChoice> answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        done_ = true;
        finished_.notify_all();
    }
    void chosen(const std::shared_ptr<DialogSession>& self, const std::string& path);
    void ask_replace(const std::shared_ptr<DialogSession>& self, const std::string& path);
    std::string default_extension() const {
        if (request_.filters.empty() || request_.filters.front().extensions.empty()) return {};
        return request_.filters.front().extensions.front();
    }
    bool saving() const { return request_.kind == DialogRequest::Kind::save_file; }

    DialogRequest request_;
    std::optional<std::string> folder_;
    std::optional<std::string> name_;
    std::string pending_path_;  // waiting for the replace question

    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::optional<DialogChoice> answer_;
};

using SessionRef = std::shared_ptr<DialogSession>;

gpointer hold(const SessionRef& session) { return new SessionRef(session); }
void release(gpointer data, GClosure*) { delete static_cast<SessionRef*>(data); }
SessionRef& held(gpointer data) { return *static_cast<SessionRef*>(data); }

void DialogSession::open_chooser(const SessionRef& self) {
    const DialogRequest& request = self->request_;
    const GtkFileChooserAction action = self->saving() ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    // Without a title of ours the toolkit's own applies.
    const char* title = request.title ? request.title->c_str() : nullptr;
    // No parent and not modal: nothing else in the program is blocked.
    GtkFileChooserNative* native = gtk_file_chooser_native_new(title, nullptr, action, nullptr, nullptr);
    if (native == nullptr) {
        self->finish(std::nullopt);
        return;
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), FALSE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    for (const FileFilter& wanted : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (const std::string& extension : wanted.extensions) {
            gtk_file_filter_add_pattern(filter, any_case_glob(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (self->folder_ && !self->folder_->empty()) {
        // A folder that cannot be opened is passed over: the dialog's own is used.
        gtk_file_chooser_set_current_folder(chooser, self->folder_->c_str());
    }
    if (self->saving()) {
        // Asked here, after the default extension is added, so that the
        // question is about the file that would really be replaced.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
        gtk_file_chooser_set_current_name(chooser, self->name_.value_or("").c_str());
    }
    g_signal_connect_data(native, "response", G_CALLBACK(on_chooser_response), hold(self), release, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void DialogSession::on_chooser_response(GtkNativeDialog* native, gint response, gpointer data) {
    SessionRef self = held(data);
    std::optional<DialogChoice> choice;
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
        if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
            choice = DialogChoice{DialogChoice::Kind::path, take_gchar(path)};
        } else if (gchar* uri = gtk_file_chooser_get_uri(chooser)) {
            choice = DialogChoice{DialogChoice::Kind::url, take_gchar(uri)};
        }
    }
    // Dropping the last reference inside its own signal is safe: the
    // emission holds one of its own until the handlers have run.
    gtk_native_dialog_hide(native);
    g_object_unref(native);
    if (choice && choice->kind == DialogChoice::Kind::path && self->saving()) {
        self->chosen(self, choice->location);
        return;
    }
    self->finish(std::move(choice));
}

void DialogSession::chosen(const SessionRef& self, const std::string& path) {
    const std::string final_path = with_default_extension(path, default_extension());
    if (entry_exists(final_path)) {
        ask_replace(self, final_path);
        return;
    }
    finish(DialogChoice{DialogChoice::Kind::path, final_path});
}

void DialogSession::ask_replace(const SessionRef& self, const std::string& path) {
    pending_path_ = path;
    const std::string name = take_gchar(g_path_get_basename(path.c_str()));
    GtkWidget* question = gtk_message_dialog_new(nullptr, GtkDialogFlags{}, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                                 "%s 已存在。", name.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "要替换它吗？");
    gtk_window_set_title(GTK_WINDOW(question), "确认另存为");
    gtk_dialog_add_buttons(GTK_DIALOG(question), "否(_N)", GTK_RESPONSE_CANCEL, "是(_Y)", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    g_signal_connect_data(question, "response", G_CALLBACK(on_replace_response), hold(self), release, GConnectFlags{});
    gtk_widget_show(question);
}

void DialogSession::on_replace_response(GtkDialog* question, gint response, gpointer data) {
    SessionRef self = held(data);
    gtk_widget_destroy(GTK_WIDGET(question));
    const std::string path = std::move(self->pending_path_);
    if (response == GTK_RESPONSE_ACCEPT) {
        self->finish(DialogChoice{DialogChoice::Kind::path, path});
        return;
    }
    // Not replacing: back to the save dialog, where the user was.
    self->folder_ = take_gchar(g_path_get_dirname(path.c_str()));
    self->name_ = take_gchar(g_path_get_basename(path.c_str()));
    open_chooser(self);
}

gboolean open_from_idle(gpointer data) {
    DialogSession::open_chooser(held(data));
    return G_SOURCE_REMOVE;
}

void release_idle(gpointer data) { delete static_cast<SessionRef*>(data); }

}  // namespace

std::optional<DialogChoice> GtkDialogService::show(const DialogRequest& request) {
    auto session = std::make_shared<DialogSession>(request);
    if (g_main_context_is_owner(g_main_context_default())) {
        // On the main loop's own thread waiting would stop the loop: run it.
        DialogSession::open_chooser(session);
        while (!session->done()) g_main_context_iteration(nullptr, TRUE);
        return session->wait();
    }
    // g_idle_add, not g_main_context_invoke: the dialog must be made on the
    // loop's thread even when this thread could acquire the context.
    g_idle_add_full(G_PRIORITY_DEFAULT, open_from_idle, new SessionRef(session), release_idle);
    return session->wait();
}

}  // namespace tessaline
