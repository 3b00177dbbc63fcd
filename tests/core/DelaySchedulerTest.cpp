/*
 * Checks that DelayScheduler runs due actions in order, lets an action schedule again and drops
 * what is left on cancelAll.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/DelayScheduler.h"
#include "tests/support/BusHarness.h"

using namespace testing_support;

namespace {

TEST(DelayScheduler, RunsWhatIsDueAndCancelsWhatIsLeft) {
    DelayScheduler delays;
    // A second of delay lasts 10 ms here.
    delays.setSecondLength(std::chrono::milliseconds(10));
    std::vector<int> ran;
    delays.schedule(3, [&] { ran.push_back(3); });
    // A negative delay is already due, so this runs before the delay-1 action.
    delays.schedule(-7, [&] { ran.push_back(0); });
    delays.schedule(1, [&] {
        ran.push_back(1);
        // An action may schedule again.
        delays.schedule(1, [&] { ran.push_back(2); });
    });
    // At 10 ms per unit this waits 10 s, so it is still the one pending entry when cancelAll runs.
    delays.schedule(1000, [&] { ran.push_back(1000); });
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 4; }));
    // 0 and 1 are due in that order; 2 and 3 may come either way.
    EXPECT_EQ(ran[0], 0);
    EXPECT_EQ(ran[1], 1);
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(delays.pendingCount(), 1u);
    delays.cancelAll();
    EXPECT_EQ(delays.pendingCount(), 0u);
}

}  // namespace
