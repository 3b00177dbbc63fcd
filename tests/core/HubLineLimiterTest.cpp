// What hubs make the client log: news (a hub's first connection of an
// hour, its first error of each kind, the first "kicked off" of each
// device, a hub the user asked for) is written; everything else shares one
// store for all kinds and hubs, count lines included, so that in any
// quarter of an hour repeats write at most half a log file; one count line
// a period tells what was held.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/HubLineLimiter.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using Clock = HubLineLimiter::Clock;
using Limiter = HubLineLimiter;

// A limiter on a clock the test moves.
struct ManualLimiter {
    Clock::time_point now = Clock::time_point() + 1h;
    HubLineLimiter limiter{HubLineLimiter::kPeriod, [this] { return now; }};
};

HubLineSource hub(size_t number, const wxString& name = "Hub") {
    const wxString address =
        wxString::Format("10.%u.%u.%u:18574", unsigned(number / 62500),
                         unsigned(number / 250 % 250), unsigned(number % 250 + 1));
    return {uint16_t(number % 60000 + 1), name + " (" + address + ")", address};
}

std::vector<std::string> texts(const LogCapture& log) {
    std::vector<std::string> out;
    for (const LogCapture::Record& r : log.records())
        out.push_back(r.text.utf8_string());
    return out;
}

size_t lineBytes(const std::string& text) {
    return text.size() + Limiter::kLineStampBytes;
}

// Line keys as logHubLine makes them: one per place in the code.
enum Line : uint64_t { Connected = 1, ClientCert, Registered, LoggedIn, Closed, Refused, Failed };

// The lines of one connection of a hub, in order.
constexpr Line kConnectionLines[] = {Connected, ClientCert, Registered, LoggedIn, Closed};

size_t connect(ManualLimiter& m, const HubLineSource& source, size_t bytes = 80) {
    size_t written = 0;
    for (const Line line : kConnectionLines)
        written += m.limiter.admit(HubLineKind::Connection, source, bytes, line);
    return written;
}

// Other hubs' short repeats leave the store less than the smallest line
// the test writes.
void drain(ManualLimiter& m) {
    for (size_t h = 50000; h < 50300; ++h)
        m.limiter.admit(HubLineKind::Record, hub(h), 1);
}

TEST(HubLineLimiter, TheBoundOnRepeatsComesFromTheLogsSize) {
    // Half a file in any quarter of an hour, whatever the burst and pace.
    EXPECT_EQ(Limiter::kLogFileBytes, 32768u);
    EXPECT_EQ(Limiter::kBurstBytes, 8192u);
    EXPECT_EQ(Limiter::kRefillBytes, 512u);
    EXPECT_LE(Limiter::kBurstBytes + (Limiter::kWindowPeriods + 1) * Limiter::kRefillBytes,
              Limiter::kLogFileBytes / 2);
}

// Repeats of every kind and hub draw on one store: a hub writes a few a
// period, and after its first one may not take the store below half, which
// is kept for the others.
TEST(HubLineLimiter, RepeatsOfAllKindsAndHubsShareOneStore) {
    struct Lines {
        size_t hub;
        HubLineKind kind;
        int count;
        size_t bytes;
    };
    struct Case {
        const char* name;
        std::vector<Lines> lines;  // in this order
        int written;
        std::vector<std::string> counts;  // once the period is over
    };
    const Case cases[] = {
        {"one hub, few lines a period",
         {{1, HubLineKind::Message, 8, 10}},
         int(Limiter::kLinesPerHub),
         {"\xe2\x80\xa6 3 more messages like this from hub Hub (10.0.0.2:18574) in the last "
          "minute"}},
        {"kinds together",
         {{1, HubLineKind::Record, 3, 10}, {1, HubLineKind::Notice, 4, 10}},
         int(Limiter::kLinesPerHub),
         {"\xe2\x80\xa6 2 more notices like this from hub Hub (10.0.0.2:18574) in the last "
          "minute"}},
        // One hub's long lines take the upper half; the next hub's first
        // line still finds the lower half.
        {"a hub leaves the others room",
         {{1, HubLineKind::Message, 4, 3000}, {2, HubLineKind::Message, 1, 3000}},
         2,
         {"\xe2\x80\xa6 3 more messages like this from hub Hub (10.0.0.2:18574) in the last "
          "minute"}},
        {"many hubs empty it",
         {{1, HubLineKind::Message, 1, 3000},
          {2, HubLineKind::Message, 1, 3000},
          {3, HubLineKind::Notice, 1, 3000},
          {4, HubLineKind::AdminPackage, 2, 2500}},
         2,
         {"\xe2\x80\xa6 3 more lines (1 notice, 2 administration packages) like this from 2 hubs "
          "in the last minute, most from hub Hub (10.0.0.5:18574) (2) and hub Hub "
          "(10.0.0.4:18574) (1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualLimiter m;
        LogCapture log;
        int written = 0;
        for (const Lines& l : c.lines) {
            for (int i = 0; i < l.count; ++i)
                written += m.limiter.admit(l.kind, hub(l.hub), l.bytes);
        }
        EXPECT_EQ(written, c.written);
        m.limiter.writeCounts(false);
        EXPECT_EQ(texts(log), std::vector<std::string>{});
        m.now += Limiter::kPeriod;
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
        m.now += Limiter::kPeriod - 1ms;
        m.limiter.writeCounts(false);
        EXPECT_EQ(texts(log), std::vector<std::string>{});
        const std::vector<std::string> count = {
            "\xe2\x80\xa6 1,234 more records like this from hub Hub (10.0.0.8:18574) in the last "
            "minute"};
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

TEST(HubLineLimiter, AHubWithoutAnAddressIsNamedByItsConnectionAndNoHubIsNeverHeld) {
    ManualLimiter m;
    LogCapture log;
    for (int i = 0; i < 6; ++i)
        m.limiter.admit(HubLineKind::AdminAnswer, {9, ""}, 40);
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(m.limiter.admit(HubLineKind::Message, {0, ""}, 5000));
    m.limiter.writeCounts(true);
    EXPECT_EQ(texts(log),
              std::vector<std::string>{"\xe2\x80\xa6 1 more administration answer like this "
                                       "from the hub on connection 9 in the last minute"});
}

// A flood that goes on: the bytes written in each period, count lines
// included.
struct Flood {
    ManualLimiter m;
    LogCapture log;
    std::deque<size_t> periods;  // bytes written in each period, latest last

    void period(const std::function<size_t()>& lines) {
        const size_t logged = log.records().size();
        size_t bytes = lines();
        m.now += Limiter::kPeriod;
        m.limiter.writeCounts(false);
        const std::vector<std::string> all = texts(log);
        for (size_t i = logged; i < all.size(); ++i)
            bytes += lineBytes(all[i]);
        periods.push_back(bytes);
    }
    // The most any kWindowPeriods of the flood wrote.
    size_t worstWindow() const {
        size_t worst = 0;
        for (size_t first = 0; first < periods.size(); ++first) {
            size_t sum = 0;
            for (size_t i = first; i < std::min(periods.size(), first + Limiter::kWindowPeriods);
                 ++i)
                sum += periods[i];
            worst = std::max(worst, sum);
        }
        return worst;
    }
};

// Whatever floods, and however many hubs flood together, repeats and their
// counts write at most half a log file in any quarter of an hour: a line
// written before is still in the log. The store never owes more than one
// period's refill, so once a flood stops the next line is written within a
// period.
TEST(HubLineLimiter, NoFloodWritesMoreThanHalfALogFileInAQuarterOfAnHour) {
    struct Case {
        const char* name;
        size_t hubs;
        std::vector<HubLineKind> kinds;
        size_t bytes;        // of each line
        size_t linesPerHub;  // a period
        wxString hubName;
    };
    const wxString longName(wxUniChar(0x6f22), 128);  // three bytes each in UTF-8
    const Case cases[] = {
        {"one hub's long messages and notices",
         1,
         {HubLineKind::Message, HubLineKind::Notice},
         4096,
         60,
         "Chatty Hub"},
        {"300 hubs that keep dropping the client", 300, {HubLineKind::Connection}, 80, 10, "Hub"},
        {"30 hubs that mix everything",
         30,
         {HubLineKind::Connection, HubLineKind::ConnectionError, HubLineKind::Message,
          HubLineKind::Notice, HubLineKind::AdminPackage, HubLineKind::Record},
         400,
         20,
         "Mixed Hub"},
        {"50 hubs with long multibyte names",
         50,
         {HubLineKind::Record, HubLineKind::KickedOff, HubLineKind::Use},
         300,
         20,
         longName},
        {"unasked acknowledgements", 1, {HubLineKind::KickedOff}, 60, 2000, "Kicking Hub"},
    };
    for (const Case& c : cases) {
        for (const bool known : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (known ? ", known hubs" : ", found hubs"));
            Flood flood;
            // The hubs' first lines are news, written before the flood is
            // measured; the flood is what comes after: the same lines again.
            for (size_t h = 0; h < c.hubs; ++h) {
                if (known)
                    flood.m.limiter.knownHub(hub(h, c.hubName).address);
                connect(flood.m, hub(h, c.hubName));
                for (const HubLineKind kind : c.kinds)
                    flood.m.limiter.admit(kind, hub(h, c.hubName), c.bytes, Connected);
            }
            // The stores are full again when the flood begins (for found hubs
            // an hour has gone by then: their news comes again too, while known
            // hubs' is written whatever its size).
            flood.m.now +=
                Limiter::kPeriod * (known ? Limiter::kBurstBytes / Limiter::kRefillBytes
                                          : Limiter::kFoundBurstBytes / Limiter::kFoundRefillBytes);
            flood.m.limiter.writeCounts(false);
            flood.log.clear();
            for (size_t minute = 0; minute < Limiter::kWindowPeriods + 5; ++minute) {
                flood.period([&] {
                    size_t bytes = 0;
                    for (size_t line = 0; line < c.linesPerHub; ++line) {
                        for (size_t h = 0; h < c.hubs; ++h) {
                            const HubLineKind kind = c.kinds[(line + h) % c.kinds.size()];
                            if (flood.m.limiter.admit(kind, hub(h, c.hubName), c.bytes, Connected))
                                bytes += c.bytes + Limiter::kLineStampBytes;
                        }
                    }
                    return bytes;
                });
            }
            // Found hubs' news has a store of its own besides: the two together
            // stay below one log file.
            EXPECT_LE(
                flood.worstWindow(),
                known ? Limiter::kWindowBytes : Limiter::kWindowBytes + Limiter::kFoundWindowBytes);
            EXPECT_LT(flood.worstWindow(), Limiter::kLogFileBytes);
            // Repeats are written, not only counted.
            EXPECT_GT(flood.worstWindow(), Limiter::kBurstBytes);
            // Each count line is cut to what a period's refill pays.
            for (const std::string& line : texts(flood.log)) {
                if (line.rfind("\xe2\x80\xa6 ", 0) == 0) {
                    EXPECT_LE(lineBytes(line), Limiter::kRefillBytes) << line;
                }
            }
            // The flood stops: a hub the user adds then is written at once, and
            // with the next period's refill a repeat again.
            const HubLineSource added = hub(c.hubs + 1, "Added Hub");
            flood.m.limiter.askedFor(added.address);
            EXPECT_EQ(connect(flood.m, added), std::size(kConnectionLines));
            flood.m.now += Limiter::kPeriod;
            EXPECT_TRUE(flood.m.limiter.admit(HubLineKind::Notice, added, 100));
        }
    }
}

// Lines of more hubs than are kept apart are still held by the store, and
// counted as from further hubs.
TEST(HubLineLimiter, HubsBeyondThoseKeptApartAreCountedTogether) {
    ManualLimiter m;
    LogCapture log;
    constexpr size_t hubs = Limiter::kMostHubsCounted + 400;
    size_t written = 0;
    for (size_t h = 0; h < hubs; ++h)
        written += m.limiter.admit(HubLineKind::Notice, hub(h), 10);
    EXPECT_EQ(written, Limiter::kBurstBytes / (10 + Limiter::kLineStampBytes));
    m.limiter.writeCounts(true);
    ASSERT_EQ(texts(log).size(), 1u);
    const std::string count = texts(log).front();
    EXPECT_EQ(count.rfind("\xe2\x80\xa6 4,281 more notices like this from more than 4,096 hubs "
                          "in the last minute, most from hub ",
                          0),
              0u)
        << count;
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
                written += limiter.admit(HubLineKind::Message, hub(size_t(t + 1)), 10);
        });
    }
    for (std::thread& t : threads)
        t.join();
    limiter.writeCounts(true);
    EXPECT_EQ(written.load(), int(kThreads * Limiter::kLinesPerHub));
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

// A start with a hundred hubs writes every hub's connection, certificate
// and login, and their closes, with no count line: news is bounded by the
// hubs, not by the store. A second connection of a hub within the hour is
// a repeat; an hour later it is news again.
TEST(HubLineLimiter, EachHubsFirstConnectionOfAnHourIsWritten) {
    ManualLimiter m;
    LogCapture log;
    constexpr size_t kHubs = 100;
    size_t written = 0;
    for (size_t h = 0; h < kHubs; ++h) {
        m.limiter.knownHub(hub(h).address);
        written += connect(m, hub(h));
    }
    EXPECT_EQ(written, kHubs * std::size(kConnectionLines));
    // Reconnects within the hour: repeats, a few written, the rest counted.
    written = 0;
    for (int again = 0; again < 20; ++again) {
        for (size_t h = 0; h < kHubs; ++h)
            written += connect(m, hub(h));
    }
    EXPECT_LE(written * (80 + Limiter::kLineStampBytes), Limiter::kBurstBytes);
    m.now += Limiter::kPeriod * Limiter::kNewsPeriods;
    m.limiter.writeCounts(false);
    log.clear();
    written = 0;
    for (size_t h = 0; h < kHubs; ++h)
        written += connect(m, hub(h));
    EXPECT_EQ(written, kHubs * std::size(kConnectionLines));
    EXPECT_EQ(texts(log), std::vector<std::string>{});
}

// Each kind of error of a hub is written the first time, whatever the
// hubs wrote before; again, it is a repeat.
TEST(HubLineLimiter, AHubsFirstErrorOfEachKindIsWrittenWhateverCameBefore) {
    ManualLimiter m;
    LogCapture log;
    for (size_t h = 0; h < 300; ++h) {
        for (int line = 0; line < 40; ++line)
            m.limiter.admit(HubLineKind::Message, hub(h), 500);
    }
    EXPECT_FALSE(m.limiter.admit(HubLineKind::Message, hub(0), 10));
    EXPECT_TRUE(m.limiter.admit(HubLineKind::ConnectionError, hub(0), 120, Refused));
    EXPECT_TRUE(m.limiter.admit(HubLineKind::ConnectionError, hub(0), 120, Failed));
    EXPECT_FALSE(m.limiter.admit(HubLineKind::ConnectionError, hub(0), 120, Refused));
}

// Hubs that are not in the known list (found on the network, where anyone
// can make up hubs) are news for the first hundred of an hour, as far as a
// store of their own pays for it, and a found hub takes only so much of
// it; a known hub's refusal is news whatever they did, and so is a line of
// no hub. A hundred found hubs wrote 220 KB in a minute, and took the
// client certificate's place.
TEST(HubLineLimiter, FoundHubsNewsIsPaidFromAStoreOfItsOwnKnownOnesAlways) {
    ManualLimiter m;
    LogCapture log;
    const HubLineSource known = hub(5000);
    m.limiter.knownHub(known.address);
    size_t bytes = 0;
    for (size_t h = 0; h < 1000; ++h) {
        // Every line of news a found hub may have in an hour, long ones.
        for (uint64_t line = 1; line <= HubLineNews::kLinesPerHub; ++line) {
            if (m.limiter.admit(HubLineKind::ConnectionError, hub(h), 600, Refused + line))
                bytes += 600 + Limiter::kLineStampBytes;
        }
    }
    // The found hubs' store and the repeats' store, no more.
    EXPECT_LE(bytes, Limiter::kFoundBurstBytes + Limiter::kBurstBytes);
    EXPECT_GE(bytes, Limiter::kFoundBurstBytes);
    EXPECT_TRUE(m.limiter.admit(HubLineKind::ConnectionError, known, 150, Refused));
    const HubLineSource certificate{0, wxString(), "the client certificate"};
    EXPECT_TRUE(m.limiter.admit(HubLineKind::ConnectionError, certificate, 150, Failed));
    EXPECT_FALSE(m.limiter.admit(HubLineKind::ConnectionError, certificate, 150, Failed));
    // The store fills again: a found hub's news is written again, first
    // a hub's that had none yet.
    m.now += Limiter::kPeriod * 10;
    EXPECT_TRUE(m.limiter.admit(HubLineKind::ConnectionError, hub(99), 150, Failed));
    // An hour on, found hubs are news again.
    m.now += Limiter::kPeriod * Limiter::kNewsPeriods;
    EXPECT_TRUE(m.limiter.admit(HubLineKind::ConnectionError, hub(999), 150, Refused));
}

// A first run that finds thirty hubs writes each one's connection,
// certificate and login, as a hub's connection writes them.
TEST(HubLineLimiter, AFirstRunThatFindsThirtyHubsWritesTheirConnections) {
    ManualLimiter m;
    LogCapture log;
    const std::pair<Line, size_t> lines[] = {
        {Connected, 50}, {Registered, 160}, {LoggedIn, 50}, {Closed, 60}};
    size_t written = 0;
    for (size_t h = 0; h < 30; ++h) {
        for (const auto& [line, bytes] : lines)
            written += m.limiter.admit(HubLineKind::Connection, hub(h), bytes, line);
    }
    EXPECT_EQ(written, 30 * std::size(lines));
}

// A hub the user adds again is asked for: the lines of each of its
// connections are written, however often within a minute.
TEST(HubLineLimiter, AHubTheUserAsksForIsNewsAgain) {
    ManualLimiter m;
    LogCapture log;
    const HubLineSource added = hub(1);
    size_t written = 0;
    for (int again = 0; again < 5; ++again) {
        m.now += 10s;
        drain(m);
        m.limiter.askedFor(added.address);
        written += connect(m, added);
    }
    EXPECT_EQ(written, 5 * std::size(kConnectionLines));
    // Not asked for: a repeat, which finds no room.
    EXPECT_FALSE(m.limiter.admit(HubLineKind::Connection, added, 80, Connected));
}

// "Kicked off" (which the client logs as such only for the devices and
// groups it asked the hub to use) is news for the first of each device and
// group in an hour, beside the hub's other news: twenty devices taken after
// the hub's connection and errors are each named. The same again is a
// repeat. A found hub's are paid from the found hubs' store.
TEST(HubLineLimiter, EachDeviceTakenIsNewsBesideTheHubsOtherNews) {
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "known hub" : "found hub");
        ManualLimiter m;
        LogCapture log;
        if (known)
            m.limiter.knownHub(hub(1).address);
        connect(m, hub(1));
        for (uint64_t line = 0; line < HubLineNews::kLinesPerHub; ++line)
            m.limiter.admit(HubLineKind::ConnectionError, hub(1), 60, 1000 + line);
        EXPECT_FALSE(m.limiter.admit(HubLineKind::ConnectionError, hub(1), 60, 2000));
        drain(m);
        size_t written = 0;
        for (uint32_t address = 1; address <= 20; ++address) {
            HubLineSource device = hub(1);
            device.item = address;
            written += m.limiter.admit(HubLineKind::KickedOff, device, 40, Refused + address);
        }
        HubLineSource group = hub(1);
        group.item = HubLineSource::kGroupItem | 1;
        written += m.limiter.admit(HubLineKind::KickedOff, group, 40, Refused + group.item);
        EXPECT_EQ(written, 21u);
        HubLineSource device = hub(1);
        device.item = 1;
        for (int ack = 0; ack < 2000; ++ack)
            written += m.limiter.admit(HubLineKind::KickedOff, device, 40, Refused + 1);
        EXPECT_EQ(written, 21u);
    }
}

}  // namespace
