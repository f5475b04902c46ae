#pragma once
// When to load a page again after its web process died. The first time at
// once; while crashes follow one another closely, after a delay that doubles
// up to a ceiling, so that a page that always crashes (say, on its first
// paint) costs a restart now and then instead of a busy loop.
#include <chrono>
#include <optional>

namespace tessaline {

class RestartPacing {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration kFirstDelay = std::chrono::seconds(1);
    static constexpr Clock::duration kLongestDelay = std::chrono::seconds(30);
    // A crash this long after the previous one starts the pacing afresh.
    static constexpr Clock::duration kCalm = std::chrono::seconds(60);

    // The delay before the page loads again after a crash at `now`.
    Clock::duration delay_after_crash(Clock::time_point now);

private:
    std::optional<Clock::time_point> last_crash_;
    Clock::duration delay_ = Clock::duration::zero();
};

}  // namespace tessaline
