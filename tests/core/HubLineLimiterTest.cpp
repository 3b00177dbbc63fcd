// The limit on lines a hub can make the client log again and again: a few
// lines of a kind from each hub a period, a few more from all hubs
// together, bounded in bytes too, and one count line of the rest once the
// period is over, also when the hub has gone quiet.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/HubLineLimiter.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using Clock = HubLineLimiter::Clock;

// A limiter on a clock the test moves.
struct ManualLimiter {
    Clock::time_point now = Clock::time_point() + 1h;
    HubLineLimiter limiter{HubLineLimiter::kPeriod, [this] { return now; }};
};

HubLineSource hub(uint16_t connectionId) {
    return {connectionId, "Hub " + std::to_string(connectionId) + " (10.0.0." +
                              std::to_string(connectionId) + ":18574)"};
}

std::string countLine(const std::string& count, const char* kind, uint16_t connectionId) {
    return "\xe2\x80\xa6 " + count + " more " + kind + " like this from hub " +
           hub(connectionId).hub.utf8_string() + " in the last minute";
}

std::vector<std::string> texts(const LogCapture& log) {
    std::vector<std::string> out;
    for (const LogCapture::Record& r : log.records())
        out.push_back(r.text.utf8_string());
    return out;
}

TEST(HubLineLimiter, EachHubWritesAFewLinesAPeriodAndAllHubsTogetherAFewMore) {
    struct Lines {
        uint16_t connectionId;
        int count;
        size_t bytes;
    };
    struct Case {
        const char* name;
        std::vector<Lines> lines;  // in this order
        int written;
        std::vector<std::string> counts;  // once the period is over
    };
    const size_t perHub = HubLineLimiter::kLinesPerHub;
    const size_t allHubs = HubLineLimiter::kLinesAllHubs;
    static_assert(HubLineLimiter::kLinesPerHub == 5 && HubLineLimiter::kLinesAllHubs == 10);
    const Case cases[] = {
        {"one hub", {{1, 8, 10}}, int(perHub), {countLine("3", "messages", 1)}},
        // Three hubs (or one sender that looks like three): the third has
        // no line left, but its count.
        {"all hubs",
         {{1, 5, 10}, {2, 5, 10}, {3, 5, 10}},
         int(allHubs),
         {countLine("5", "messages", 3)}},
        // Long lines: once 8 KiB are written the rest of every hub is counted.
        {"bytes", {{1, 2, 5000}, {2, 3, 5000}}, 2, {countLine("3", "messages", 2)}},
        // Lines of no hub are never held.
        {"no hub", {{0, 30, 5000}}, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualLimiter m;
        LogCapture log;
        int written = 0;
        for (const Lines& l : c.lines) {
            for (int i = 0; i < l.count; ++i)
                written += m.limiter.admit(HubLineKind::Message, hub(l.connectionId), l.bytes);
        }
        EXPECT_EQ(written, c.written);
        // Another kind of line has its own allowance.
        EXPECT_TRUE(m.limiter.admit(HubLineKind::Record, hub(1), 10));
        m.limiter.writeCounts(false);
        EXPECT_EQ(texts(log), std::vector<std::string>{});
        m.now += HubLineLimiter::kPeriod;
        m.limiter.writeCounts(false);
        EXPECT_EQ(texts(log), c.counts);
    }
}

TEST(HubLineLimiter, TheCountLineComesWhenThePeriodIsOverOrWithTheNextLineOrAtTheEnd) {
    struct Case {
        const char* name;
        // How the count comes once the flood has stopped.
        enum { Timer, NextLine, End } how;
    };
    for (const Case& c :
         {Case{"timer", Case::Timer}, Case{"next line", Case::NextLine}, Case{"end", Case::End}}) {
        SCOPED_TRACE(c.name);
        ManualLimiter m;
        LogCapture log;
        int written = 0;
        for (int i = 0; i < 1239; ++i)
            written += m.limiter.admit(HubLineKind::Record, hub(7), 40);
        EXPECT_EQ(written, 5);
        m.now += HubLineLimiter::kPeriod - 1ms;
        m.limiter.writeCounts(false);
        EXPECT_EQ(texts(log), std::vector<std::string>{});
        const std::vector<std::string> count = {countLine("1,234", "records", 7)};
        switch (c.how) {
            case Case::Timer:
                m.now += 1ms;
                m.limiter.writeCounts(false);
                EXPECT_EQ(texts(log), count);
                // Written once.
                m.limiter.writeCounts(false);
                EXPECT_EQ(texts(log), count);
                break;
            case Case::NextLine:
                m.now += 1ms;
                // Another hub's line: the count goes first. The hub's own
                // next line starts a period with a fresh allowance.
                EXPECT_TRUE(m.limiter.admit(HubLineKind::Notice, hub(8), 40));
                EXPECT_EQ(texts(log), count);
                EXPECT_TRUE(m.limiter.admit(HubLineKind::Record, hub(7), 40));
                break;
            case Case::End:
                m.limiter.writeCounts(true);
                EXPECT_EQ(texts(log), count);
                break;
        }
        m.limiter.writeCounts(true);
        EXPECT_EQ(texts(log), count);
    }
}

TEST(HubLineLimiter, AHubWithoutANameIsNamedByItsConnection) {
    ManualLimiter m;
    LogCapture log;
    for (int i = 0; i < 6; ++i)
        m.limiter.admit(HubLineKind::AdminAnswer, {9, ""}, 40);
    m.limiter.writeCounts(true);
    EXPECT_EQ(texts(log),
              std::vector<std::string>{"\xe2\x80\xa6 1 more administration answers like this "
                                       "from the hub on connection 9 in the last minute"});
}

// A hub that keeps closing its connection gets a new connection each time
// it is connected again: its lines are counted by its address, so each new
// connection does not bring a fresh allowance. A hub waiting for its first
// connection (none yet) is held by its address too.
TEST(HubLineLimiter, AHubIsKnownByItsAddressAcrossItsConnections) {
    ManualLimiter m;
    LogCapture log;
    const wxString address = "10.0.0.5:18574";
    int written = 0;
    for (uint16_t connection = 1; connection <= 20; ++connection)
        written += m.limiter.admit(HubLineKind::Connection, {connection, address, address}, 40);
    int waiting = 0;
    for (int i = 0; i < 8; ++i)
        waiting += m.limiter.admit(HubLineKind::Connection, {0, "10.0.0.6:1", "10.0.0.6:1"}, 40);
    EXPECT_EQ(written, int(HubLineLimiter::kLinesPerHub));
    EXPECT_EQ(waiting, int(HubLineLimiter::kLinesPerHub));
    m.limiter.writeCounts(true);
    EXPECT_EQ(texts(log),
              (std::vector<std::string>{"\xe2\x80\xa6 15 more connection lines like this from hub "
                                        "10.0.0.5:18574 in the last minute",
                                        "\xe2\x80\xa6 3 more connection lines like this from hub "
                                        "10.0.0.6:1 in the last minute"}));
}

// Hub threads log through it at once: every line is written or counted.
TEST(HubLineLimiter, LinesOfManyThreadsAreEachWrittenOrCounted) {
    HubLineLimiter limiter;
    LogCapture log;
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                written += limiter.admit(HubLineKind::Message, hub(uint16_t(t + 1)), 10);
        });
    }
    for (std::thread& t : threads)
        t.join();
    limiter.writeCounts(true);
    EXPECT_EQ(written.load(), int(HubLineLimiter::kLinesAllHubs));
    int counted = 0;
    for (const std::string& line : texts(log)) {
        std::string digits;
        for (size_t at = line.find(' ') + 1; line[at] != ' '; ++at) {
            if (line[at] != ',')
                digits += line[at];
        }
        counted += std::stoi(digits);
    }
    EXPECT_EQ(texts(log).size(), size_t(kThreads));
    EXPECT_EQ(written + counted, kThreads * kLines);
}

}  // namespace
