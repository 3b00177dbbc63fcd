// Lines a hub makes the client log go through the process's limiter while
// one is set, and are logged at their level; without one every line is.

#include <gtest/gtest.h>

#include "core/HubLineLimiter.h"
#include "core/LogHubLine.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

TEST(LogHubLine, LinesGoThroughTheProcessLimiterWhileOneIsSet) {
    const HubLineSource hub{3, "Hub (10.0.0.3:18574)"};
    const int lines = int(HubLineLimiter::limitsOf(HubLineKind::Record).linesPerHub) + 3;
    struct Case {
        bool limited;
        size_t logged;
    };
    for (const Case& c : {Case{false, size_t(lines)},
                          Case{true, HubLineLimiter::limitsOf(HubLineKind::Record).linesPerHub}}) {
        SCOPED_TRACE(c.limited);
        HubLineLimiter limiter;
        if (c.limited)
            setHubLineLimiter(&limiter);
        {
            LogCapture log;
            for (int i = 0; i < lines; ++i)
                logHubLine(HubLineKind::Record, hub, wxLOG_Warning, "Device info bad length");
            const auto records = log.records();
            ASSERT_EQ(records.size(), c.logged);
            EXPECT_EQ(records[0].level, wxLOG_Warning);
            EXPECT_EQ(records[0].text, "Device info bad length");
        }
        setHubLineLimiter(nullptr);
    }
}

}  // namespace
