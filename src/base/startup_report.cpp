#include "base/startup_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace tessaline {

namespace {

thread_local std::string t_thread_name;

std::mutex& output_lock() {
    static auto* lock = new std::mutex;  // never destroyed: reports may come late
    return *lock;
}

std::atomic<bool> g_note_written{false};

void write_all(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0) return;  // no standard error, or it failed: the report is dropped
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The location as the project knows it: relative to the repository.
std::string_view project_relative(std::string_view file) {
    const std::size_t at = file.rfind("/src/");
    return at == std::string_view::npos ? file : file.substr(at + 1);
}

long current_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

enum class BacktraceStyle { off, short_form, full };

BacktraceStyle backtrace_style() {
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

// What the fault handler needs of a watched thread, kept as plain data: the
// handler may not allocate.
struct OverflowWatch {
    std::uintptr_t guard_start = 0;  // faults in [start, end) are overflows
    std::uintptr_t guard_end = 0;
    char name[64] = {};
};
thread_local OverflowWatch t_overflow;

void append(char* line, std::size_t& used, std::size_t capacity, std::string_view text) {
    const std::size_t n = std::min(text.size(), capacity - used);
    std::memcpy(line + used, text.data(), n);
    used += n;
}

void on_stack_fault(int signal, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (address >= t_overflow.guard_start && address < t_overflow.guard_end) {
        char digits[24];
        std::size_t at = sizeof digits;
        for (auto id = static_cast<unsigned long>(::syscall(SYS_gettid)); at == sizeof digits || id != 0; id /= 10) {
            digits[--at] = static_cast<char>('0' + id % 10);
        }
        char line[160];
        std::size_t used = 0;
        append(line, used, sizeof line, "\nthread '");
        append(line, used, sizeof line, t_overflow.name[0] != '\0' ? t_overflow.name : "<unknown>");
        append(line, used, sizeof line, "' (");
        append(line, used, sizeof line, std::string_view(digits + at, sizeof digits - at));
        append(line, used, sizeof line, ") has overflowed its stack\n");
        if (::write(STDERR_FILENO, line, used) < 0) {
            // Nowhere to report it: the end is the same.
        }
    }
    // The faulting access runs again and the system ends the process.
    std::signal(signal, SIG_DFL);
}

// Installed once, and only where no other handler is in place.
void install_stack_fault_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : {SIGSEGV, SIGBUS}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_sigaction = &on_stack_fault;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

}  // namespace

namespace {

// The name the thread was given, "main" for the process's first thread, else
// nothing.
std::string named_thread() {
    if (!t_thread_name.empty()) return t_thread_name;
    if (current_thread_id() == static_cast<long>(::getpid())) return "main";
    return "";
}

}  // namespace

StackOverflowWatch::StackOverflowWatch() {
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return;
    void* low = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    const bool known =
        ::pthread_attr_getstack(&attr, &low, &size) == 0 && ::pthread_attr_getguardsize(&attr, &guard) == 0;
    ::pthread_attr_destroy(&attr);
    if (!known) return;

    // The handler runs on a stack of its own: the thread's is used up.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        const long minimum = ::sysconf(_SC_SIGSTKSZ);
        const std::size_t alternate_size = std::max<std::size_t>(minimum > 0 ? minimum : 0, 64 * 1024);
        alternate_stack_ = std::malloc(alternate_size);
        stack_t alternate{};
        alternate.ss_sp = alternate_stack_;
        alternate.ss_size = alternate_size;
        if (alternate_stack_ == nullptr || ::sigaltstack(&alternate, nullptr) != 0) {
            std::free(alternate_stack_);
            alternate_stack_ = nullptr;
            return;
        }
    }

    // The guard lies just below the usable stack (or at its low end, as some
    // systems count it); a frame may reach a little past it.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto bottom = reinterpret_cast<std::uintptr_t>(low);
    const std::size_t below = std::max<std::size_t>(guard, 64 * 1024);
    t_overflow.guard_start = bottom > below ? bottom - below : 0;
    t_overflow.guard_end = bottom + std::max(guard, page);
    // A thread without a name is written as "<unknown>" by the handler.
    const std::string name = named_thread();
    std::memset(t_overflow.name, 0, sizeof t_overflow.name);
    std::memcpy(t_overflow.name, name.data(), std::min(name.size(), sizeof t_overflow.name - 1));
    install_stack_fault_handler();
}

StackOverflowWatch::~StackOverflowWatch() {
    t_overflow = OverflowWatch{};
    if (alternate_stack_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    std::free(alternate_stack_);
}

void set_report_thread_name(std::string name) { t_thread_name = std::move(name); }

std::string report_thread_name() {
    const std::string name = named_thread();
    return name.empty() ? "<unnamed>" : name;
}

void write_failure_report(std::string_view message, std::source_location where) {
    std::string report =
        "\nthread '" + report_thread_name() + "' (" + std::to_string(current_thread_id()) + ") panicked at ";
    report += project_relative(where.file_name());
    report += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column());
    report += ":\n";
    report += message;
    report += '\n';

    std::lock_guard lock(output_lock());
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
    write_failure_report(message, where);
    throw StartupAbort{};
}

void fail_startup(std::string_view debug_text, std::source_location where) {
    startup_panic("启动 Tessaline Studio 失败: " + std::string(debug_text), where);
}

void write_error_line(std::string_view line) {
    std::lock_guard lock(output_lock());
    std::fflush(stderr);
    write_all(std::string(line) + "\n");
}

void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void open_missing_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below are open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) ::close(opened);
    }
}

void run_process_frame(const std::function<void()>& body) {
    open_missing_standard_streams();
    set_report_thread_name("main");
    // A report to a standard error whose reader has gone is dropped; it must
    // not end the process with another status.
    std::signal(SIGPIPE, SIG_IGN);
    static StackOverflowWatch main_thread_watch;
    try {
        body();
    } catch (const StartupAbort&) {
        end_process(kStartupFailureStatus);
    } catch (const std::exception& failure) {
        write_failure_report(failure.what());
        end_process(kStartupFailureStatus);
    } catch (...) {
        write_failure_report("unknown failure");
        end_process(kStartupFailureStatus);
    }
    end_process(0);
}

}  // namespace tessaline
