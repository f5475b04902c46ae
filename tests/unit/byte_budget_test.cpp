// Answers on their way to the page are held to a bound of bytes.
#include "base/byte_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tessaline {
namespace {

using namespace std::chrono_literals;

TEST(ByteBudget, ATakeThatWouldPassTheLimitWaitsUntilBytesComeBack) {
    ByteBudget budget(100);
    budget.take(60);
    budget.take(40);
    auto waiting = std::async(std::launch::async, [&] { budget.take(10); });
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    budget.give_back(40);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(budget.held(), 70U);

    // The thread that gives bytes back counts its own at once, over the limit.
    budget.take_now(500);
    EXPECT_EQ(budget.held(), 570U);
}

TEST(ByteBudget, APieceLargerThanTheLimitGoesAloneOnceNothingElseIsHeld) {
    ByteBudget budget(100);
    budget.take(1);
    auto large = std::async(std::launch::async, [&] { budget.take(1000); });
    EXPECT_EQ(large.wait_for(200ms), std::future_status::timeout);
    budget.give_back(1);
    ASSERT_EQ(large.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(budget.held(), 1000U);
}

}  // namespace
}  // namespace tessaline
