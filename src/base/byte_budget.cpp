/*
 * A counter guarded by a mutex, with a condition variable. take blocks until the bytes fit,
 * take_now counts at once, and give_back lowers the count and wakes every waiter to recheck.
 */
#include "base/byte_budget.h"

namespace tessaline {

void ByteBudget::take(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    // Example: with a limit of 10, a 15-byte piece waits until held_ is 0, then held_ becomes 15.
    room_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= limit_; });
    held_ += bytes;
}

void ByteBudget::take_now(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    held_ += bytes;
}

void ByteBudget::give_back(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    room_.notify_all();
}

std::size_t ByteBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

}  // namespace tessaline
