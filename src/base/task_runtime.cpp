#include "base/task_runtime.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/startup_report.h"

namespace tessaline {

namespace {

// Workers wait this long for new work before they end, so a burst of calls
// does not leave threads behind for good.
constexpr auto kIdleLifetime = std::chrono::seconds(30);

std::size_t cores() { return std::max(2U, std::thread::hardware_concurrency()); }

class Lane {
public:
    explicit Lane(std::size_t limit) : limit_(limit) {}

    std::size_t limit() const { return limit_; }

    int spawn(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            if (idle_ > queue_.size() || workers_ >= limit_) {
                queue_.push_back(std::move(task));
                ready_.notify_one();
                return 0;
            }
            ++workers_;
        }
        // A new worker starts with this task. Detached: the runtime lives as
        // long as the process and the process may end while tasks still run.
        // Held apart from the thread, so that a thread that cannot be
        // started leaves the task to the lane.
        auto first = std::make_shared<std::function<void()>>(std::move(task));
        try {
            std::thread([this, first] { work(std::move(*first)); }).detach();
            return 0;
        } catch (const std::system_error& failure) {
            // The system's thread or process limit is reached: a worker of
            // the lane takes the task later, if there is one.
            std::lock_guard lock(mutex_);
            --workers_;
            if (workers_ == 0) return failure.code().value();
            queue_.push_back(std::move(*first));
            ready_.notify_one();
            return 0;
        }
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
            if (!woke) {
                --workers_;
                return;
            }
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

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t idle_ = 0;
    std::size_t workers_ = 0;
};

Lane& lane(TaskLane which) {
    // Created on first use; never destroyed, since detached workers may
    // still use them while the process exits.
    static auto* lanes = new std::array<Lane, 4>{Lane(8), Lane(4), Lane(cores()), Lane(cores())};
    return (*lanes)[static_cast<std::size_t>(which)];
}

}  // namespace

std::size_t lane_worker_limit(TaskLane which) { return lane(which).limit(); }

int spawn_task(TaskLane which, std::function<void()> task) { return lane(which).spawn(std::move(task)); }

}  // namespace tessaline
