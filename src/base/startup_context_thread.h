#pragma once
// The thread that builds the application context: a stack of its own of
// 8 MiB whatever the process's default is, started and waited for while the
// main thread does nothing else.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "base/startup_report.h"

namespace tessaline {

inline constexpr std::size_t kContextThreadStackSize = std::size_t{8} * 1024 * 1024;
// Also the thread's name in the system (at most 15 bytes there).
inline constexpr std::string_view kContextThreadName = "context-builder";
inline constexpr std::string_view kContextPanicLine = "the application context panicked while it was being created";

// How the thread is started and joined; tests replace them to make either fail.
struct ThreadOps {
    // Starts `body(arg)` on a new thread with `stack_size` bytes of stack;
    // 0, or the errno value that says why no thread was started.
    std::function<int(std::size_t stack_size, void* (*body)(void*), void* arg, pthread_t* thread)> start;
    // 0, or an errno value.
    std::function<int(pthread_t thread)> join;
};

ThreadOps system_thread_ops();

// Runs `build` on the context thread and waits for it. Does not return when
// start-up cannot go on:
//  - no thread: "unable to create thread with 8MiB stack: {os error}", 101
//    after unwinding (StartupAbort);
//  - the wait fails: "failed to join on thread: {os error}", likewise;
//  - `build` throws: the context thread's report, then kContextPanicLine
//    from the main thread, and the process ends with 101 at once.
void run_on_context_thread(const std::function<void()>& build, const ThreadOps& ops = system_thread_ops());

// The value that `build` makes on the context thread, moved to the caller.
template <class T>
T build_on_context_thread(const std::function<T()>& build, const ThreadOps& ops = system_thread_ops()) {
    std::optional<T> slot;
    run_on_context_thread([&] { slot.emplace(build()); }, ops);
    if (!slot) startup_panic("the context thread ended without a context");
    return std::move(*slot);
}

}  // namespace tessaline
