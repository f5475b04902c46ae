// How soon a page is loaded again after its web process crashed.
#include "host_core/restart_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaline {
namespace {

using std::chrono::seconds;
using Clock = RestartPacing::Clock;

TEST(RestartPacing, CrashesInQuickSuccessionWaitLongerEachTimeUpToTheCeiling) {
    RestartPacing pacing;
    Clock::time_point now{};
    std::vector<long> delays;
    for (int crash = 0; crash < 8; ++crash) {
        now += seconds(2);
        delays.push_back(std::chrono::duration_cast<seconds>(pacing.delay_after_crash(now)).count());
    }
    EXPECT_EQ(delays, (std::vector<long>{0, 1, 2, 4, 8, 16, 30, 30}));
}

TEST(RestartPacing, AQuietMinuteStartsAfresh) {
    RestartPacing pacing;
    Clock::time_point now{};
    pacing.delay_after_crash(now);
    EXPECT_EQ(pacing.delay_after_crash(now + seconds(59)), seconds(1));
    EXPECT_EQ(pacing.delay_after_crash(now + seconds(100)), seconds(2));  // 41 s after the last: still close
    // A crash a minute or more after the previous one restarts at once.
    EXPECT_EQ(pacing.delay_after_crash(now + seconds(160)), Clock::duration::zero());
    EXPECT_EQ(pacing.delay_after_crash(now + seconds(161)), seconds(1));
}

}  // namespace
}  // namespace tessaline
