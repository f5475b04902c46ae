/*
 * Crashes ten seconds apart get delays of 0, 1, 2, 4, 8, 16, 30, 30 seconds. A gap of 60 seconds
 * or more resets the delay to 0.
 */
#include "host_core/restart_pacing.h"

#include <algorithm>

namespace tessaline {

RestartPacing::Clock::duration RestartPacing::delay_after_crash(Clock::time_point now) {
    const bool close_to_last = last_crash_ && now - *last_crash_ < kCalm;
    if (!close_to_last) {
        delay_ = Clock::duration::zero();
    } else if (delay_ == Clock::duration::zero()) {
        delay_ = kFirstDelay;
    } else {
        delay_ = std::min(delay_ * 2, kLongestDelay);
    }
    last_crash_ = now;
    return delay_;
}

}  // namespace tessaline
