// The limit on lines a hub can make the client log again and again: a few
// lines of a kind from each hub a period, a store of lines and bytes for all
// hubs together that fills again at a steady pace, and one count line of the
// rest once the period is over, also when the hub has gone quiet.

#include <gtest/gtest.h>

#include <algorithm>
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
    constexpr HubLineLimiter::Limits limits = HubLineLimiter::limitsOf(HubLineKind::Message);
    const size_t perHub = limits.linesPerHub;
    const size_t allHubs = limits.storeLines;
    static_assert(limits.linesPerHub == 5 && limits.storeLines == 10 && limits.storeBytes == 8192);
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
// connection (none yet) is held by its address too. The held lines of both
// are one count line.
TEST(HubLineLimiter, AHubIsKnownByItsAddressAcrossItsConnections) {
    ManualLimiter m;
    LogCapture log;
    constexpr size_t perHub = HubLineLimiter::limitsOf(HubLineKind::Connection).linesPerHub;
    const wxString address = "10.0.0.5:18574";
    size_t written = 0;
    for (uint16_t connection = 1; connection <= perHub + 15; ++connection)
        written += m.limiter.admit(HubLineKind::Connection, {connection, address, address}, 40);
    size_t waiting = 0;
    for (size_t i = 0; i < perHub + 3; ++i)
        waiting += m.limiter.admit(HubLineKind::Connection, {0, "10.0.0.6:1", "10.0.0.6:1"}, 40);
    EXPECT_EQ(written, perHub);
    EXPECT_EQ(waiting, perHub);
    m.limiter.writeCounts(true);
    EXPECT_EQ(texts(log),
              (std::vector<std::string>{
                  "\xe2\x80\xa6 18 more connection lines like this from 2 hubs in the "
                  "last minute, most from hub 10.0.0.5:18574 (15) and hub 10.0.0.6:1 (3)"}));
}

// What a hub's connection writes each time it is connected: connected, the
// client certificate, logged in; when it ends, disconnected and closed.
constexpr size_t kStartLines = 3;
constexpr size_t kEndLines = 2;
// A line's text, some more than the client's own lines take.
constexpr size_t kConnectionLineBytes = 70;

HubLineSource dropping(size_t hub) {
    const wxString address =
        wxString::Format("10.1.%u.%u:18574", unsigned(hub / 250), unsigned(hub % 250 + 1));
    return {uint16_t(hub + 1), "Dropping Hub (" + address + ")", address};
}

// The bytes of the lines logged (here, the count lines), stamps included.
size_t logBytes(const LogCapture& log) {
    size_t bytes = 0;
    for (const std::string& line : texts(log))
        bytes += line.size() + HubLineLimiter::kLineStampBytes;
    return bytes;
}

// Ordinary use is never held: a start with some tens of hubs writes every
// hub's lines, and so does a hub the user removes and adds again a few
// times a minute.
TEST(HubLineLimiter, AStartWithTensOfHubsAndAHubAddedAgainAreNeverHeld) {
    for (const size_t hubs : {8, 30}) {
        SCOPED_TRACE(hubs);
        ManualLimiter m;
        LogCapture log;
        size_t written = 0;
        for (size_t hub = 0; hub < hubs; ++hub) {
            for (size_t line = 0; line < kStartLines; ++line)
                written +=
                    m.limiter.admit(HubLineKind::Connection, dropping(hub), kConnectionLineBytes);
        }
        // One hub removed and added again five times within the minute.
        for (int again = 0; again < 5; ++again) {
            m.now += 10s;
            for (size_t line = 0; line < kStartLines + kEndLines; ++line)
                written +=
                    m.limiter.admit(HubLineKind::Connection, dropping(0), kConnectionLineBytes);
        }
        // Every hub goes away at once.
        for (size_t hub = 0; hub < hubs; ++hub) {
            for (size_t line = 0; line < kEndLines; ++line)
                written +=
                    m.limiter.admit(HubLineKind::Connection, dropping(hub), kConnectionLineBytes);
        }
        EXPECT_EQ(written, hubs * (kStartLines + kEndLines) + 5 * (kStartLines + kEndLines));
        m.limiter.writeCounts(true);
        EXPECT_EQ(texts(log), std::vector<std::string>{});
    }
}

// Hubs that drop the client after each login, and are connected again every
// second: whatever their number, what they make the log hold in the first
// 200 s (their count lines and the shut-down's included) is less than one
// log file (32 KiB), so a line written before them is still in one of the
// two files.
TEST(HubLineLimiter, HubsThatKeepDroppingTheClientWriteLessThanALogFile) {
    for (const size_t hubs : {30, 100, 300, 600}) {
        SCOPED_TRACE(hubs);
        ManualLimiter m;
        LogCapture log;
        std::vector<HubLineSource> sources;
        for (size_t hub = 0; hub < hubs; ++hub)
            sources.push_back(dropping(hub));
        size_t written = 0;
        for (int second = 0; second < 200; ++second) {
            for (const HubLineSource& source : sources) {
                for (size_t line = 0; line < kStartLines + kEndLines; ++line) {
                    if (m.limiter.admit(HubLineKind::Connection, source, kConnectionLineBytes))
                        written += kConnectionLineBytes + HubLineLimiter::kLineStampBytes;
                }
            }
            m.now += 1s;
            m.limiter.writeCounts(false);
        }
        m.limiter.writeCounts(true);
        // The lines written and the count lines (the log capture's).
        EXPECT_LT(written + logBytes(log), 28u * 1024);
        EXPECT_GT(written, 16u * 1024);
        // Each period's held lines are one count line, naming the hubs held
        // most: four periods began in the 200 s.
        const std::vector<std::string> lines = texts(log);
        const auto counts = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find(" more connection lines like this from ") != std::string::npos;
        });
        EXPECT_EQ(counts, 4);
        EXPECT_NE(lines.back().find(" hubs in the last minute, most from hub Dropping Hub ("),
                  std::string::npos)
            << lines.back();
    }
}

// An error about a hub is written the first time it comes in a period,
// however many ordinary lines the hub (or all hubs) had written.
TEST(HubLineLimiter, AHubsFirstErrorIsWrittenWhateverTheOrdinaryLinesDid) {
    ManualLimiter m;
    LogCapture log;
    for (size_t hub = 0; hub < 300; ++hub) {
        for (size_t line = 0; line < 40; ++line)
            m.limiter.admit(HubLineKind::Connection, dropping(hub), kConnectionLineBytes);
    }
    EXPECT_FALSE(m.limiter.admit(HubLineKind::Connection, dropping(0), kConnectionLineBytes));
    EXPECT_TRUE(m.limiter.admit(HubLineKind::ConnectionError, dropping(0), 120));
}

// Lines of more hubs than a kind keeps apart are still held by the store,
// and counted as from further hubs.
TEST(HubLineLimiter, HubsBeyondThoseAKindKeepsApartAreCountedTogether) {
    ManualLimiter m;
    LogCapture log;
    constexpr size_t hubs = HubLineLimiter::kMostHubsPerKind + 100;
    size_t written = 0;
    for (size_t hub = 0; hub < hubs; ++hub)
        written += m.limiter.admit(HubLineKind::Notice, dropping(hub), 10);
    m.limiter.writeCounts(true);
    ASSERT_EQ(texts(log).size(), 1u);
    EXPECT_EQ(texts(log).front().rfind("\xe2\x80\xa6 4,186 more notices like this from more than "
                                       "4,096 hubs in the last minute, most from hub ",
                                       0),
              0u)
        << texts(log).front();
    EXPECT_EQ(written, 10u);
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
    EXPECT_EQ(written.load(), int(HubLineLimiter::limitsOf(HubLineKind::Message).storeLines));
    // One count line for the four hubs.
    ASSERT_EQ(texts(log).size(), 1u);
    const std::string line = texts(log).front();
    std::string digits;
    for (size_t at = line.find(' ') + 1; line[at] != ' '; ++at) {
        if (line[at] != ',')
            digits += line[at];
    }
    EXPECT_EQ(written + std::stoi(digits), kThreads * kLines);
    EXPECT_NE(line.find(" from 4 hubs in the last minute, most from hub "), std::string::npos)
        << line;
}

}  // namespace
