// Lines a hub makes the client log go through the process's limiter while
// one is set, and are logged at their level; without one every line is.

#include <gtest/gtest.h>

#include <string>

#include "core/HubLineLimiter.h"
#include "core/LogHubLine.h"
#include "core/TextCut.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

// The process's limiter while the test runs.
struct ProcessLimiter {
    ProcessLimiter() { setHubLineLimiter(&limiter); }
    ~ProcessLimiter() { setHubLineLimiter(nullptr); }
    HubLineLimiter limiter;
};

TEST(LogHubLine, LinesGoThroughTheProcessLimiterWhileOneIsSet) {
    const HubLineSource hub{3, "Hub (10.0.0.3:18574)"};
    const int lines = int(HubLineLimiter::kLinesPerHub) + 3;
    struct Case {
        bool limited;
        size_t logged;
    };
    for (const Case& c : {Case{false, size_t(lines)}, Case{true, HubLineLimiter::kLinesPerHub}}) {
        SCOPED_TRACE(c.limited);
        std::unique_ptr<ProcessLimiter> limiter;
        if (c.limited)
            limiter = std::make_unique<ProcessLimiter>();
        LogCapture log;
        for (int i = 0; i < lines; ++i)
            logHubLine(HubLineKind::Record, hub, wxLOG_Warning, "Device info bad length");
        const auto records = log.records();
        ASSERT_EQ(records.size(), c.logged);
        EXPECT_EQ(records[0].level, wxLOG_Warning);
        EXPECT_EQ(records[0].text, "Device info bad length");
    }
}

// The place of a call tells the limiter which lines are the same line
// again: a hub's first line from each place of its connection is news,
// written when its repeats are not.
TEST(LogHubLine, EachPlaceOfAConnectionsLifeIsNewsOnce) {
    ProcessLimiter process;
    const HubLineSource hub{4, "Hub (10.0.0.4:18574)", "10.0.0.4:18574"};
    LogCapture log;
    // Other hubs' repeats have emptied the store.
    for (int other = 0; other < 300; ++other) {
        const wxString address = wxString::Format("10.0.1.%d:1", other);
        logHubLine(HubLineKind::Record, {uint16_t(other + 10), address, address}, wxLOG_Message,
                   std::string(100, 'r'));
    }
    log.clear();
    for (int connection = 0; connection < 3; ++connection) {
        logHubLine(HubLineKind::Connection, hub, wxLOG_Message, "connected");
        logHubLine(HubLineKind::Connection, hub, wxLOG_Message, "logged in");
    }
    EXPECT_EQ(log.text(), "connected\nlogged in\n");
}

// A line longer than a full store pays for (a hub's box text of thousands
// of three-byte characters) is cut, and so written.
TEST(LogHubLine, ALongLineIsCutToWhatAFullStorePays) {
    ProcessLimiter process;
    LogCapture log;
    const wxString text(wxUniChar(0x6f22), 4000);
    logHubLine(HubLineKind::Message, {5, "Hub", "10.0.0.5:18574"}, wxLOG_Message, text);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    const std::string written = records[0].text.utf8_string();
    EXPECT_LE(written.size(), HubLineLimiter::kLongestLineBytes);
    EXPECT_GT(written.size(), HubLineLimiter::kLongestLineBytes - 8);
    EXPECT_EQ(written.substr(written.size() - 3), kCutMarkUtf8);
}

}  // namespace
