/*
 * Builds panic-style failure reports and writes them to standard error during startup.
 * write_failure_report builds the whole text first. It then takes one process-wide lock shared
 * with write_error_line, so that reports and error lines written here never interleave.
 * startup_panic reports and then throws StartupAbort, which run_process_frame turns into an exit
 * with kStartupFailureStatus; a body that returns ends with status 0. A backtrace follows each
 * report when TESSALINE_BACKTRACE asks for one; otherwise a one-time hint is written.
 */
#include "lib/startup_report.h"

#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tessaline {

namespace {

// Set per thread by set_report_thread_name; while it is empty, reports fall back to "main" or
// "<unnamed>".
thread_local std::string t_thread_name;

std::mutex& output_lock() {
    static auto* lock = new std::mutex;  // never destroyed: reports may come late
    return *lock;
}

// Turned true by the first report written without a backtrace, so the hint appears at most once
// per process.
std::atomic<bool> g_note_written{false};

void write_all(std::string_view text) {
    // Loops because write may accept fewer bytes than asked: a 100-byte report may go out as 64
    // bytes and then 36.
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0) return;  // no standard error, or it failed: the report is dropped
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The location as the project knows it: relative to the repository.
std::string_view project_relative(std::string_view file) {
    // rfind takes the last "/src/", so "/home/x/src/app/src/lib/a.cpp" gives "src/lib/a.cpp"; a
    // path with no "/src/" is returned whole.
    const std::size_t at = file.rfind("/src/");
    return at == std::string_view::npos ? file : file.substr(at + 1);
}

long current_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

enum class BacktraceStyle { off, short_form, full };

BacktraceStyle backtrace_style() {
    // Read once, on the first call; later changes to the environment are not seen. Unset or "0"
    // gives off, "full" gives full, and any other value (such as "1") gives the short form.
    static const BacktraceStyle style = [] {
        const char* value = std::getenv("TESSALINE_BACKTRACE");
        if (value == nullptr || std::string_view(value) == "0") return BacktraceStyle::off;
        if (std::string_view(value) == "full") return BacktraceStyle::full;
        return BacktraceStyle::short_form;
    }();
    return style;
}

void write_backtrace(BacktraceStyle style) {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    // The short form leaves out the report's own frames.
    const int skip = style == BacktraceStyle::full ? 0 : std::min(count, 3);
    write_all("stack backtrace:\n");
    ::backtrace_symbols_fd(frames + skip, count - skip, STDERR_FILENO);
}

}  // namespace

void set_report_thread_name(std::string name) { t_thread_name = std::move(name); }

std::string report_thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    // On Linux the main thread's id equals the process id, so an unnamed main thread is still
    // reported as "main".
    if (current_thread_id() == static_cast<long>(::getpid())) return "main";
    return "<unnamed>";
}

void write_failure_report(std::string_view message, const std::source_location* where) {
    // Built before the lock is taken, so only the writes happen under it. Example: "\nthread
    // 'main' (1234) panicked at src/main.cpp:10:5:\n" followed by the message and a newline.
    std::string report = "\nthread '" + report_thread_name() + "' (" + std::to_string(current_thread_id()) +
                         ") panicked";
    if (where != nullptr) {
        report += " at ";
        report += project_relative(where->file_name());
        report += ':' + std::to_string(where->line()) + ':' + std::to_string(where->column());
    }
    report += ":\n";
    report += message;
    report += '\n';

    std::lock_guard lock(output_lock());
    // Text still buffered in stdio goes out first, so it is not printed after the report that the
    // raw writes produce.
    std::fflush(stderr);
    write_all(report);
    const BacktraceStyle style = backtrace_style();
    if (style != BacktraceStyle::off) {
        write_backtrace(style);
    } else if (!g_note_written.exchange(true)) {
        write_all("note: run with `TESSALINE_BACKTRACE=1` environment variable to display a backtrace\n");
    }
}

void startup_panic(std::string_view message, std::source_location where) {
    write_failure_report(message, &where);
    throw StartupAbort{};
}

void fail_startup(std::string_view debug_text, std::source_location where) {
    // Prefixes a fixed startup-failure text to debug_text and reports at the caller's location.
    startup_panic("启动 Tessaline Studio 失败: " + std::string(debug_text), where);
}

void write_error_line(std::string_view line) {
    std::lock_guard lock(output_lock());
    std::fflush(stderr);
    // The line and its newline go out in one write_all call, under the same lock as reports.
    write_all(std::string(line) + "\n");
}

// _exit skips atexit handlers and static destructors, so both stdio streams are flushed by hand
// first.
void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void run_process_frame(const std::function<void()>& body) {
    set_report_thread_name("main");
    try {
        body();
    } catch (const StartupAbort&) {
        // Only StartupAbort is caught here; any other exception leaves body and this frame
        // unhandled.
        end_process(kStartupFailureStatus);
    }
    // Reached when body returns normally; end_process does not return.
    end_process(0);
}

}  // namespace tessaline
