#include "base/task_runtime.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/startup_report.h"

namespace tessaline {

namespace {

// Workers wait this long for new work before they end, so a burst of calls
// does not leave threads behind for good.
constexpr auto kIdleLifetime = std::chrono::seconds(30);

class TaskRuntime {
public:
    int spawn(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            if (idle_ > queue_.size()) {
                queue_.push_back(std::move(task));
                ready_.notify_one();
                return 0;
            }
        }
        // A new worker starts with this task. Detached: the runtime lives as
        // long as the process and the process may end while tasks still run.
        try {
            std::thread([this, first = std::move(task)]() mutable { work(std::move(first)); }).detach();
        } catch (const std::system_error& failure) {
            // The system's thread or process limit is reached.
            return failure.code().value();
        }
        return 0;
    }

private:
    void work(std::function<void()> first) {
        // A runaway command reports its overflow like any thread of ours.
        const StackOverflowWatch watch;
        run(first);
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woke = ready_.wait_for(lock, kIdleLifetime, [this] { return !queue_.empty(); });
            --idle_;
            if (!woke) return;
            auto task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            run(task);
            lock.lock();
        }
    }

    static void run(const std::function<void()>& task) {
        try {
            task();
        } catch (...) {
            // A task answers its own call; nothing is left to report here.
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t idle_ = 0;
};

TaskRuntime& runtime() {
    // Created by the first spawn; never destroyed, since detached workers may
    // still use it while the process exits.
    static auto* instance = new TaskRuntime();
    return *instance;
}

}  // namespace

int spawn_task(std::function<void()> task) { return runtime().spawn(std::move(task)); }

}  // namespace tessaline
