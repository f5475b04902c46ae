#include "lib/task_runtime.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "lib/startup_report.h"

namespace tessaline {

namespace {

// Workers wait this long for new work before they end, so a burst of calls
// does not leave threads behind for good.
constexpr auto kIdleLifetime = std::chrono::seconds(30);

class TaskRuntime {
public:
    void spawn(std::function<void()> task) {
        std::unique_lock lock(mutex_);
        queue_.push_back(std::move(task));
        if (idle_ >= queue_.size()) {
            lock.unlock();
            ready_.notify_one();
            return;
        }
        lock.unlock();
        // Detached: the runtime lives as long as the process and the process
        // may end while tasks still run.
        std::thread([this] { work(); }).detach();
    }

private:
    void work() {
        // A runaway command reports its overflow like any thread of ours.
        const StackOverflowWatch watch;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woke = ready_.wait_for(lock, kIdleLifetime, [this] { return !queue_.empty(); });
            --idle_;
            if (!woke) return;
            auto task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A task answers its own call; nothing is left to report here.
            }
            lock.lock();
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

void spawn_task(std::function<void()> task) { runtime().spawn(std::move(task)); }

}  // namespace tessaline
