/*
 * Runs a build function on its own thread with an 8 MiB stack while the main thread waits. The
 * worker reports its own failure and only sets a flag in a job that lives on the caller's stack.
 * After the join, the main thread writes the panic line and ends the process. Thread start and
 * join go through ThreadOps so that tests can make either one fail.
 */
#include "base/startup_context_thread.h"

#include <exception>
#include <string>

#include "base/command_error.h"

namespace tessaline {

namespace {

struct ContextJob {
    const std::function<void()>* build;
    bool failed = false;
};

void* context_thread_body(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    set_report_thread_name(std::string(kContextThreadName));
    const StackOverflowWatch watch;
    // The failure is reported here, on the thread that failed, and reaches
    // the main thread only as an outcome.
    try {
        (*job->build)();
    } catch (const StartupAbort&) {
        // startup_panic writes its report before it throws StartupAbort, so only the flag is set
        // here.
        job->failed = true;
    } catch (const std::exception& failure) {
        write_failure_report(failure.what());
        job->failed = true;
    } catch (...) {
        write_failure_report("unknown failure");
        job->failed = true;
    }
    return nullptr;
}

}  // namespace

ThreadOps system_thread_ops() {
    ThreadOps ops;
    ops.start = [](std::size_t stack_size, void* (*body)(void*), void* arg, pthread_t* thread) {
        pthread_attr_t attr;
        if (int error = pthread_attr_init(&attr)) return error;
        int error = pthread_attr_setstacksize(&attr, stack_size);
        if (error == 0) error = pthread_create(thread, &attr, body, arg);
        pthread_attr_destroy(&attr);
        // The name is set only once the thread exists; a failure to set it is ignored.
        if (error == 0) pthread_setname_np(*thread, std::string(kContextThreadName).c_str());
        return error;
    };
    ops.join = [](pthread_t thread) { return pthread_join(thread, nullptr); };
    return ops;
}

void run_on_context_thread(const std::function<void()>& build, const ThreadOps& ops) {
    ContextJob job{&build};
    pthread_t thread{};
    // The thread holds a pointer to job, which stays valid because the join below returns only
    // after the thread has ended.
    if (int error = ops.start(kContextThreadStackSize, &context_thread_body, &job, &thread)) {
        startup_panic("unable to create thread with 8MiB stack: " + os_error_text(error));
    }
    if (int error = ops.join(thread)) {
        startup_panic("failed to join on thread: " + os_error_text(error));
    }
    if (job.failed) {
        write_error_line(kContextPanicLine);
        end_process(kStartupFailureStatus);
    }
}

}  // namespace tessaline
