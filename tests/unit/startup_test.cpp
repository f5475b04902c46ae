// Start-up: the builder, the context thread and the failure reports.
#include "host_core/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <new>
#include <regex>
#include <system_error>
#include <thread>

#include "base/process.h"
#include "base/startup_report.h"
#include "base/task_runtime.h"
#include "commands/command_table.h"
#include "support/child_process.h"

namespace tessaline {
namespace {

using testing::ChildOutcome;
using testing::run_in_child;

// The last line of a failure report when TESSALINE_BACKTRACE is unset; it comes only after a
// process's first report.
const std::string kNote = "note: run with `TESSALINE_BACKTRACE=1` environment variable to display a backtrace\n";

// Its setup always succeeds and it takes no call; tag tells apart two plugins of the same name.
class NamedPlugin : public Plugin {
public:
    NamedPlugin(std::string name, int tag) : name_(std::move(name)), tag(tag) {}
    std::string_view name() const override { return name_; }
    std::optional<std::string> setup(AppHandle&) override { return std::nullopt; }
    bool handle(std::string_view, Call&) override { return false; }
    std::string name_;
    int tag;
};

std::vector<std::string> names_of(const AppBuilder& builder) {
    std::vector<std::string> names;
    for (const auto& plugin : builder.plugins()) names.emplace_back(plugin->name());
    return names;
}

// add_plugin returns true only when it replaced a plugin of that name. The new one goes to the end
// rather than into the old slot (opener moves after shell), and it is the one kept (tag 4).
TEST(AppBuilder, AddingAPluginReplacesOneOfTheSameName) {
    AppBuilder builder;
    EXPECT_FALSE(builder.add_plugin(std::make_unique<NamedPlugin>("opener", 1)));
    EXPECT_FALSE(builder.add_plugin(std::make_unique<NamedPlugin>("dialog", 2)));
    EXPECT_FALSE(builder.add_plugin(std::make_unique<NamedPlugin>("shell", 3)));
    EXPECT_TRUE(builder.add_plugin(std::make_unique<NamedPlugin>("opener", 4)));
    EXPECT_EQ(names_of(builder), (std::vector<std::string>{"dialog", "shell", "opener"}));
    EXPECT_EQ(static_cast<const NamedPlugin&>(*builder.plugins().back()).tag, 4);
}

// make_program_builder keeps the plugins in the order given and installs dispatch_command as the
// handler, compared here as a function pointer.
TEST(AppBuilder, TheProgramBuilderKeepsItsPluginsInOrderAndDispatches) {
    AppBuilder fresh;
    // Until the program installs its handler, no call is taken.
    EXPECT_FALSE(fresh.command_handler()(Call{"check_ffmpeg", {}, "main", nullptr, nullptr}));

    std::vector<std::unique_ptr<Plugin>> plugins;
    for (const char* name : {"opener", "dialog", "shell", "fs"}) {
        plugins.push_back(std::make_unique<NamedPlugin>(name, 0));
    }
    AppBuilder builder = make_program_builder(std::move(plugins));
    EXPECT_EQ(names_of(builder), (std::vector<std::string>{"opener", "dialog", "shell", "fs"}));
    EXPECT_EQ(builder.command_handler(), &dispatch_command);
}

// The sequence with fakes that record what ran, and where.
struct Recorder {
    std::vector<std::string> steps;
    // The thread build_context ran on, and the name the failure report would give that thread.
    std::thread::id context_thread;
    std::string context_thread_name;
};

// Each fake only appends its step's name. The lambdas hold record by reference, so record must
// outlive the returned steps.
StartupSteps recording_steps(Recorder& record) {
    StartupSteps steps;
    steps.make_builder = [&] {
        record.steps.push_back("builder");
        return AppBuilder();
    };
    steps.build_context = [&] {
        record.steps.push_back("context");
        record.context_thread = std::this_thread::get_id();
        record.context_thread_name = report_thread_name();
    };
    // An empty optional means the build succeeded; a string is the failure reason.
    steps.build_application = [&](AppBuilder) {
        record.steps.push_back("build");
        return std::optional<std::string>();
    };
    steps.run_event_loop = [&] { record.steps.push_back("loop"); };
    return steps;
}

// Runs the sequence as the program's process frame does, in a child; the
// child prints the steps it got through and whether `run` unwound.
ChildOutcome run_startup_in_child(StartupSteps steps, Recorder& record) {
    // "released" shows the frame's closure unwound, and the absence of "exit handlers ran" shows
    // the child ended without running atexit handlers. The steps are printed on both paths because
    // the catch rethrows.
    return run_in_child([&] {
        struct Release {
            ~Release() { std::printf("released\n"); }
        };
        std::atexit([] { std::printf("exit handlers ran\n"); });
        run_process_frame([&] {
            Release held;
            try {
                run_startup(steps);
            } catch (...) {
                for (const auto& step : record.steps) std::printf("%s\n", step.c_str());
                throw;
            }
            for (const auto& step : record.steps) std::printf("%s\n", step.c_str());
        });
    });
}

// The expected report from the main thread: a blank line, the thread name with the pid, the file
// with a placeholder position, the message and the note.
std::string main_report(int pid, std::string_view file, std::string_view message) {
    return "\nthread 'main' (" + std::to_string(pid) + ") panicked at " + std::string(file) + ":LINE:COL:\n" +
           std::string(message) + "\n" + kNote;
}

// The report with its line and column taken out, which the source decides.
std::string without_position(const std::string& report) {
    // For example "startup.cpp:42:7:" becomes "startup.cpp:LINE:COL:".
    return std::regex_replace(report, std::regex(R"((\.cpp):\d+:\d+:)"), "$1:LINE:COL:");
}

// Runs in the test process itself, since nothing here fails.
TEST(Startup, StepsRunInOrderAndTheContextHasItsOwnThread) {
    Recorder record;
    StartupSteps steps = recording_steps(record);
    run_startup(steps);
    EXPECT_EQ(record.steps, (std::vector<std::string>{"builder", "context", "build", "loop"}));
    EXPECT_NE(record.context_thread, std::this_thread::get_id());
    EXPECT_EQ(record.context_thread_name, kContextThreadName);
}

// A build that returns a reason is reported from startup.cpp with the start-up prefix, and the
// event loop never runs.
TEST(Startup, AFailedBuildReportsAndEndsWith101AfterUnwinding) {
    Recorder record;
    StartupSteps steps = recording_steps(record);
    steps.build_application = [&](AppBuilder) {
        record.steps.push_back("build");
        return std::optional<std::string>("plugin dialog failed to initialize: 没有显示器");
    };
    const ChildOutcome child = run_startup_in_child(steps, record);
    EXPECT_EQ(child.exit_status, 101);
    EXPECT_EQ(without_position(child.err),
              main_report(child.pid, "src/host_core/startup.cpp",
                          "启动 Tessaline Studio 失败: plugin dialog failed to initialize: 没有显示器"));
    // No event loop; `run` unwound; the process ended without exit handlers.
    EXPECT_EQ(child.out, "builder\ncontext\nbuild\nreleased\n");
}

TEST(Startup, AnyOtherFailureOnTheMainThreadIsReportedAndEndsWith101) {
    struct Case {
        const char* step;
        std::function<void(StartupSteps&, Recorder&)> fail;
        std::string message;
        std::string steps_run;
    };
    // A std::exception is reported by its what() text, and anything else as "unknown failure";
    // unlike a failed build, these come from startup_report.cpp. The builder case records nothing,
    // because its fake throws before appending.
    const Case cases[] = {
        {"builder",
         [](StartupSteps& steps, Recorder&) { steps.make_builder = []() -> AppBuilder { throw std::bad_alloc(); }; },
         "std::bad_alloc", ""},
        {"build",
         [](StartupSteps& steps, Recorder& record) {
             steps.build_application = [&record](AppBuilder) -> std::optional<std::string> {
                 record.steps.push_back("build");
                 throw std::system_error(EAGAIN, std::generic_category(), "thread");
             };
         },
         "thread: Resource temporarily unavailable", "builder\ncontext\nbuild\n"},
        {"loop",
         [](StartupSteps& steps, Recorder& record) {
             steps.run_event_loop = [&record] {
                 record.steps.push_back("loop");
                 throw 42;
             };
         },
         "unknown failure", "builder\ncontext\nbuild\nloop\n"},
    };
    // A fresh Recorder per case keeps one case's steps out of the next.
    for (const Case& c : cases) {
        Recorder record;
        StartupSteps steps = recording_steps(record);
        c.fail(steps, record);
        const ChildOutcome child = run_startup_in_child(steps, record);
        EXPECT_EQ(child.exit_status, 101) << c.step;
        EXPECT_EQ(without_position(child.err), main_report(child.pid, "src/base/startup_report.cpp", c.message))
            << c.step;
        // `run` unwound before the process ended.
        EXPECT_EQ(child.out, c.steps_run + "released\n") << c.step;
    }
}

// stdin and stderr are closed before the frame starts and stdout is left open, so the printed
// lines still reach child.out.
TEST(Startup, ClosedStandardStreamsAreOpenedOnDevNullFirst) {
    const ChildOutcome child = run_in_child([] {
        ::close(STDIN_FILENO);
        ::close(STDERR_FILENO);
        run_process_frame([] {
            for (int fd : {STDIN_FILENO, STDERR_FILENO}) {
                char target[64] = {};
                // The buffer is zero-filled and one byte longer than the limit given, so the link
                // text stays terminated.
                const ssize_t n =
                    ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
                std::printf("%d: %s\n", fd, n > 0 ? target : "closed");
            }
            // What the program opens next never takes a standard descriptor.
            const int next = ::open("/proc/self/stat", O_RDONLY);
            // open takes the lowest free descriptor, so a result above 2 means the frame refilled
            // 0 and 2.
            std::printf("next: %s\n", next > STDERR_FILENO ? "above 2" : "a standard one");
            // This line goes to /dev/null, so it shows in neither stream and the child still exits
            // with 0.
            write_error_line("a line for standard error");
        });
    });
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_EQ(child.out, "0: /dev/null\n2: /dev/null\nnext: above 2\n");
}

TEST(Startup, NoContextThreadMeansNoContext) {
    Recorder record;
    StartupSteps steps = recording_steps(record);
    // Thread creation fails with EAGAIN, so the context step never runs and the build does not
    // start.
    steps.thread_ops.start = [](std::size_t, void* (*)(void*), void*, pthread_t*) { return EAGAIN; };
    const ChildOutcome child = run_startup_in_child(steps, record);
    EXPECT_EQ(child.exit_status, 101);
    EXPECT_EQ(without_position(child.err),
              main_report(child.pid, "src/base/startup_context_thread.cpp",
                          "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)"));
    EXPECT_EQ(child.out, "builder\nreleased\n");
}

TEST(Startup, AFailedWaitForTheContextThreadEndsStartup) {
    Recorder record;
    StartupSteps steps = recording_steps(record);
    steps.thread_ops.join = [](pthread_t thread) {
        // The real join runs first, so the context thread has finished before the failure is
        // reported; "context" therefore appears in the output.
        pthread_join(thread, nullptr);
        return EDEADLK;
    };
    const ChildOutcome child = run_startup_in_child(steps, record);
    EXPECT_EQ(child.exit_status, 101);
    EXPECT_EQ(without_position(child.err),
              main_report(child.pid, "src/base/startup_context_thread.cpp",
                          "failed to join on thread: Resource deadlock avoided (os error 35)"));
    EXPECT_EQ(child.out, "builder\ncontext\nreleased\n");
}

TEST(Startup, AContextThatFailsIsReportedOnItsThreadThenEndsAtOnce) {
    Recorder record;
    StartupSteps steps = recording_steps(record);
    steps.build_context = [&] { throw std::runtime_error("invalid semantic version \"0.1.x\""); };
    const ChildOutcome child = run_startup_in_child(steps, record);
    EXPECT_EQ(child.exit_status, 101);
    const std::regex expected(
        "\nthread 'context-builder' \\((\\d+)\\) panicked at src/base/startup_context_thread\\.cpp:\\d+:\\d+:\n"
        "invalid semantic version \"0.1.x\"\n" +
        std::regex_replace(kNote, std::regex(R"([.`()])"), "\\$&") +
        "the application context panicked while it was being created\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(child.err, match, expected)) << child.err;
    // The main thread's id equals the pid, so a different number shows the report came from
    // another thread.
    EXPECT_NE(match[1].str(), std::to_string(child.pid));  // another thread than main
    // The main thread did not unwind and the build never started.
    EXPECT_EQ(child.out, "");
}

// With the switch set, every report has "stack backtrace:" after its message and none has the
// note.
TEST(Startup, TheBacktraceSwitchReplacesTheNote) {
    const ChildOutcome child = run_in_child([] {
        ::setenv("TESSALINE_BACKTRACE", "full", 1);
        write_failure_report("first");
        write_failure_report("second");
    });
    EXPECT_EQ(child.err.find("note:"), std::string::npos);
    EXPECT_NE(child.err.find("first\nstack backtrace:\n"), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("second\nstack backtrace:\n"), std::string::npos) << child.err;

    // Without it the note comes once per process.
    const ChildOutcome plain = run_in_child([] {
        ::unsetenv("TESSALINE_BACKTRACE");
        write_failure_report("first");
        write_failure_report("second");
    });
    // Replaces the pid with (N) and the file position with FILE:L:C, leaving text that can be
    // compared whole.
    const std::string anonymous = std::regex_replace(std::regex_replace(plain.err, std::regex(R"(\(\d+\))"), "(N)"),
                                                     std::regex(R"( at \S+\.cpp:\d+:\d+:)"), " at FILE:L:C:");
    EXPECT_EQ(anonymous, "\nthread 'main' (N) panicked at FILE:L:C:\nfirst\n" + kNote +
                             "\nthread 'main' (N) panicked at FILE:L:C:\nsecond\n");
}

// Uses up any stack; the work after the call keeps it from becoming a loop.
[[gnu::noinline]] std::size_t recurse_without_end(std::size_t depth) {
    // volatile keeps the 512-byte array, so every call really takes stack.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // Gives the recursion an exit path that is never reached before the stack runs out.
    if (depth == SIZE_MAX) return 0;
    return recurse_without_end(depth + 1) + static_cast<std::size_t>(frame[0]);
}

// In each place the child must die by SIGSEGV after one line naming the thread, and the task's
// thread is reported as '<unknown>'.
TEST(Startup, AStackOverflowIsReportedUnderTheThreadsName) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reports the overflow itself before our handler runs";
#endif
    enum class Where { main, context, command };
    struct Case {
        std::string thread;
        Where where;
    };
    for (const Case& c :
         {Case{"main", Where::main}, Case{"context-builder", Where::context}, Case{"<unknown>", Where::command}}) {
        const ChildOutcome child = run_in_child([&] {
            // No core file is written when the child crashes.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            run_process_frame([&] {
                switch (c.where) {
                    case Where::main:
                        recurse_without_end(0);
                        break;
                    case Where::context:
                        run_on_context_thread([] { recurse_without_end(0); });
                        break;
                    case Where::command:
                        // A command's task runs on an unnamed worker thread.
                        if (spawn_task(TaskLane::files, [] { recurse_without_end(0); }) != 0) std::abort();
                        std::this_thread::sleep_for(std::chrono::seconds(30));
                        break;
                }
            });
        });
        EXPECT_EQ(child.signal, SIGSEGV) << c.thread;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(child.err, match,
                                     std::regex("\nthread '" + c.thread + "' \\((\\d+)\\) has overflowed its stack\n")))
            << c.thread << ": " << child.err;
        // Only on the main thread does the reported id equal the pid.
        EXPECT_EQ(match[1].str() == std::to_string(child.pid), c.where == Where::main) << c.thread;
        EXPECT_EQ(child.out, "") << c.thread;
    }
}

TEST(Startup, AReportThatCannotBeWrittenChangesNoExitStatus) {
    // Standard error is a pipe that nobody reads; nothing ignores SIGPIPE
    // before the toolkit starts but the process frame.
    const std::function<void(StartupSteps&)> failures[] = {
        [](StartupSteps& steps) { steps.build_context = [] { throw std::runtime_error("no context"); }; },
        [](StartupSteps& steps) {
            steps.thread_ops.start = [](std::size_t, void* (*)(void*), void*, pthread_t*) { return EAGAIN; };
        },
        [](StartupSteps& steps) {
            steps.build_application = [](AppBuilder) { return std::optional<std::string>("no display"); };
        },
    };
    for (const auto& fail : failures) {
        Recorder record;
        StartupSteps steps = recording_steps(record);
        fail(steps);
        const ChildOutcome child = run_in_child([&] {
            // SIGPIPE is reset to its default here, and the read end is closed below, so writing
            // the report would kill the child unless the frame ignores the signal.
            std::signal(SIGPIPE, SIG_DFL);
            int ends[2];
            // Exit status 3 marks a pipe that could not be made, and it fails the 101 check.
            if (::pipe(ends) != 0) std::_Exit(3);
            ::close(ends[0]);
            ::dup2(ends[1], STDERR_FILENO);
            run_process_frame([&] { run_startup(steps); });
        });
        EXPECT_EQ(child.signal, 0);
        EXPECT_EQ(child.exit_status, 101);
    }
}

// The stack that the context thread gets and the one a default thread gets,
// measured in a process started under the present stack limit.
[[noreturn]] void measure_stacks_and_exit() {
    std::size_t context_stack = 0;
    // context_stack is read only after this call returns.
    run_on_context_thread([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &context_stack);
        pthread_attr_destroy(&attr);
    });
    std::size_t default_stack = 0;
    std::thread([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &default_stack);
        pthread_attr_destroy(&attr);
    }).join();
    std::fprintf(stderr, "context=%zu default=%zu\n", context_stack, default_stack);
    // _Exit skips exit handlers in the death-test child; the code is 0 only when the context stack
    // equals kContextThreadStackSize.
    std::_Exit(context_stack == kContextThreadStackSize ? 0 : 1);
}

TEST(ContextThread, HasAn8MiBStackWhateverTheStackLimit) {
    // The death test re-runs this program, which then starts under the
    // limit set here: a thread's default stack follows that limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
    struct Case {
        rlim_t limit;
        const char* expected;
    };
    // The expected texts are regexes; 8388608 is 8 MiB, 262144 is 256 KiB and 67108864 is 64 MiB.
    // Under an unlimited limit the default size is not fixed, so any number is accepted.
    const Case cases[] = {
        {256 * 1024, "context=8388608 default=262144\n"},
        {64 * 1024 * 1024, "context=8388608 default=67108864\n"},
        {RLIM_INFINITY, "context=8388608 default=[0-9]+\n"},
    };
    for (const Case& c : cases) {
        // A finite hard limit forbids raising the soft limit above it or to unlimited, so those
        // cases are skipped.
        if (saved.rlim_max != RLIM_INFINITY && (c.limit == RLIM_INFINITY || c.limit > saved.rlim_max)) continue;
        rlimit lowered = saved;
        lowered.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_STACK, &lowered), 0);
        EXPECT_EXIT(measure_stacks_and_exit(), ::testing::ExitedWithCode(0), c.expected) << c.limit;
        // Restores the saved limit so the next case and later tests start from it.
        ASSERT_EQ(setrlimit(RLIMIT_STACK, &saved), 0);
    }
}

}  // namespace
}  // namespace tessaline
