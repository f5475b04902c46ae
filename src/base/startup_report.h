#pragma once
// How start-up fails: a report on standard error, then exit status 101.
// The report has the form
//
//   (empty line)
//   thread '{name}' ({tid}) panicked at {file}:{line}:{column}:
//   {message}
//   note: run with `TESSALINE_BACKTRACE=1` environment variable to display a backtrace
//
// The note comes with the first report of a process only; with the variable
// set, a backtrace follows instead ("full" for every frame).
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaline {

inline constexpr int kStartupFailureStatus = 101;

// Unwinds the main thread after its report has been written; the process
// frame turns it into exit status 101.
struct StartupAbort {};

// The name that reports give the current thread: the one set here, "main"
// on the process's first thread, "<unnamed>" elsewhere.
void set_report_thread_name(std::string name);
std::string report_thread_name();

// Writes the report of a failure of the current thread, located where the
// failure was caught. Writes to standard error are serialised, so reports of
// different threads never interleave.
void write_failure_report(std::string_view message, std::source_location where = std::source_location::current());

// Writes the report and throws StartupAbort.
[[noreturn]] void startup_panic(std::string_view message, std::source_location where = std::source_location::current());

// "启动 Tessaline Studio 失败: {debug text}": building the application failed.
[[noreturn]] void fail_startup(std::string_view debug_text,
                               std::source_location where = std::source_location::current());

// Writes one line to standard error without a report.
void write_error_line(std::string_view line);

// Flushes standard output and error and ends the process at once: no
// destructor runs and no running command or child is waited for.
[[noreturn]] void end_process(int status);

// While it lives, a stack overflow of the thread that made it is reported as
// "thread '{name}' ({tid}) has overflowed its stack" before the system ends
// the process. Make it after the thread's report name is set.
class StackOverflowWatch {
public:
    StackOverflowWatch();
    ~StackOverflowWatch();
    StackOverflowWatch(const StackOverflowWatch&) = delete;
    StackOverflowWatch& operator=(const StackOverflowWatch&) = delete;

private:
    void* alternate_stack_ = nullptr;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// none of them is handed out to a file or connection of ours later: a line
// for standard error must never land in one.
void open_missing_standard_streams();

// The process frame: opens the missing standard streams, then runs `body` with the main thread watched for a stack
// overflow; a StartupAbort that leaves it ends the process with status 101,
// any other exception likewise after its report; a return ends it with 0.
[[noreturn]] void run_process_frame(const std::function<void()>& body);

}  // namespace tessaline
