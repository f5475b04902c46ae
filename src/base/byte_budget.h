#pragma once
// Bytes on their way somewhere, held to a bound: whoever would pass it waits
// until enough of them have arrived.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tessaline {

class ByteBudget {
public:
    explicit ByteBudget(std::size_t limit) : limit_(limit) {}

    // Waits while `bytes` more would pass the limit; a piece larger than the
    // whole limit goes alone, once nothing else is held.
    void take(std::size_t bytes);
    // Counts `bytes` at once, never waiting: for a thread that must not
    // block, such as the one that gives bytes back.
    void take_now(std::size_t bytes);
    void give_back(std::size_t bytes);

    std::size_t held() const;

private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::size_t held_ = 0;
};

}  // namespace tessaline
