// The daemon against the standalone simulated hub where the link itself
// misbehaves or keeps coming and going: log lines of the connection threads
// are written when they happen, a hub that never answers the login is given
// up and tried again, and reconnecting again and again costs no memory.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "core/ProcessHubLineLimiter.h"
#include "core/Product.h"
#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// A hub's lines about its connections are held to a few a period; with a
// period of a second every line of these few connections shows.
RunOptions shortLinePeriod() {
    RunOptions options;
    options.env = {std::string(ProcessHubLineLimiter::kPeriodVariable) + "=1000"};
    return options;
}

// The seconds since 1970 of a log line's local time stamp ("%Y-%m-%d %H:%M:%S").
time_t stampOf(const std::string& log, const std::string& part) {
    const size_t at = log.find(part);
    if (at == std::string::npos)
        return 0;
    const size_t lineStart = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    struct tm when = {};
    if (!strptime(log.c_str() + lineStart, "%Y-%m-%d %H:%M:%S", &when))
        return 0;
    when.tm_isdst = -1;
    return mktime(&when);
}

TEST(DaemonHubLink, LinesOfTheConnectionThreadsAreWrittenWhenTheyHappen) {
    VnxSandbox sandbox;
    hub_test::SimHubProcess hub({"--serial", "SIM-LOG", "--name", "Log Hub"});
    ASSERT_NE(hub.port(), 0) << hub.banner();
    const std::string address = hub.address();
    writeDaemonConfig(sandbox, {{"/Settings/ManualHubs", address},
                                {"/General/AutoFind", "0"},
                                {"/Transport/KeepAlivePeriod", "1"}});
    ASSERT_TRUE(sandbox.startDaemon());
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    const auto listed = [&] { return channel.ask("LIST").find(" Log Hub (") != std::string::npos; };

    // What the main thread learns from a connection's thread, and the line
    // that thread logged just before telling it.
    struct Case {
        const char* thread;
        std::function<void()> act;
        std::function<bool()> shown;
        std::string line;
    };
    const Case cases[] = {
        {"connect", [] {}, listed, address + " connected as connection 1 (secure)"},
        {"reader", [] {}, listed, "Connection 1 logged in to hub SIM-LOG"},
        {"teardown", [&] { EXPECT_EQ(channel.ask("KNOWN HUB REMOVE," + address), "OK"); },
         [&] { return !listed(); }, "Connection 1 to " + address + " closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        c.act();
        ASSERT_TRUE(waitUntil(c.shown)) << readFile(log);
        // Written already, or within moments: not when the main thread next
        // finds time for the thread's lines.
        EXPECT_TRUE(waitForText(log, c.line, 1, 3s)) << readFile(log);
        // Stamped with the time it happened.
        const time_t stamp = stampOf(readFile(log), c.line);
        EXPECT_LE(std::labs(static_cast<long>(time(nullptr) - stamp)), 3L) << readFile(log);
    }

    // Nothing is held back that a killed daemon could lose, and each
    // thread's lines stand in the order they were logged.
    ASSERT_EQ(kill(sandbox.daemonPid(), SIGKILL), 0);
    sandbox.waitForDaemonExit();
    const std::string text = readFile(log);
    size_t previous = 0;
    for (const Case& c : cases) {
        const size_t at = text.find(c.line);
        EXPECT_NE(at, std::string::npos) << c.line;
        EXPECT_GE(at, previous) << c.line;
        previous = at == std::string::npos ? previous : at;
    }
}

TEST(DaemonHubLink, AHubThatNeverAnswersTheLoginIsClosedAndTriedAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> hubArgs;
        Settings settings;
    };
    const Case cases[] = {
        // Pings are answered, so the keep-alive never notices anything.
        {"a hub that answers all but the login",
         {"--fault", "no-login"},
         {{"/Transport/KeepAliveTimeout", "2"}}},
        {"a hub that goes silent after the handshake",
         {"--fault", "silent"},
         {{"/Transport/LoginTimeout", "2"}, {"/Transport/KeepAliveTimeout", "60"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VnxSandbox sandbox;
        hub_test::SimHubProcess hub(c.hubArgs);
        ASSERT_NE(hub.port(), 0) << hub.banner();
        const std::string address = hub.address();
        Settings settings = {{"/Settings/ManualHubs", address},
                             {"/General/AutoFind", "0"},
                             {"/General/AutoRefreshLookupPeriod", "1"},
                             {"/Transport/KeepAlivePeriod", "1"},
                             {"/Transport/ConnectErrorCloseDelayMs", "100"}};
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        writeDaemonConfig(sandbox, settings);
        ASSERT_TRUE(sandbox.startDaemon({}, shortLinePeriod()));
        const std::string log = sandbox.defaultLog();
        EXPECT_TRUE(waitForText(
            log, "Hub " + address + " did not answer the login within 2 seconds", 1, 20s))
            << readFile(log);
        EXPECT_TRUE(waitForText(log, "Connection 1 to " + address + " closed", 1, 20s))
            << readFile(log);
        // Tried again as after any failed connect.
        EXPECT_TRUE(waitForText(log, address + " connected as connection 2", 1, 20s))
            << readFile(log);
        const ProcessResult daemon = sandbox.stopDaemon();
        EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    }
}

// What the daemon may grow by while a hub that stopped reading floods it
// with time requests: the send queue's 16 MiB bound counted generously for
// the allocator and the sanitizer's own bookkeeping of every message.
constexpr long kAllowedGrowthKiB = 64 * 1024;

TEST(DaemonHubLink, AHubThatStopsReadingIsDroppedWithinItsLimit) {
    reuseFreedMemoryInChildren();

    VnxSandbox sandbox;
    hub_test::SimHubProcess hub({"--fault", "stop-reading-after-login", "--serial", "SIM-DEAF"});
    ASSERT_NE(hub.port(), 0) << hub.banner();
    const std::string address = hub.address();
    writeDaemonConfig(sandbox, {{"/Settings/ManualHubs", address},
                                {"/General/AutoFind", "0"},
                                // No second connection while this one is watched.
                                {"/General/AutoRefreshLookupPeriod", "3600"},
                                {"/Transport/KeepAlivePeriod", "1"},
                                {"/Transport/KeepAliveTimeout", "3"},
                                {"/Transport/NotReadingTimeout", "3"}});
    ASSERT_TRUE(sandbox.startDaemon({}, shortLinePeriod()));
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    const long baseline = residentKiB(sandbox.daemonPid());
    ASSERT_TRUE(waitForText(log, "Connection 1 logged in to hub SIM-DEAF")) << readFile(log);
    const auto loggedIn = std::chrono::steady_clock::now();

    // While the hub floods: the daemon answers at once and stays small. A
    // daemon that grows past its bound is not watched any longer.
    const std::string closed = "Connection 1 to " + address + " closed";
    long peak = baseline;
    bool dropped = false;
    auto slowest = std::chrono::steady_clock::duration::zero();
    // The limit and two keep-alive periods (the stall is seen at the
    // keep-alive's looks), with time to spare for a slow build; the flood
    // goes on for ever otherwise.
    constexpr auto kDropBound = 3s + 2 * 1s + 10s;
    waitUntil(
        [&] {
            const auto asked = std::chrono::steady_clock::now();
            EXPECT_EQ(channel.ask("VERSION"), CLIENT_VERSION);
            slowest = std::max(slowest, std::chrono::steady_clock::now() - asked);
            peak = std::max(peak, residentKiB(sandbox.daemonPid()));
            dropped = readFile(log).find(closed) != std::string::npos;
            return dropped || peak - baseline >= kAllowedGrowthKiB;
        },
        kDropBound);
    const auto droppedAfter = std::chrono::steady_clock::now() - loggedIn;
    EXPECT_LT(slowest, 1s);
    EXPECT_LT(peak - baseline, kAllowedGrowthKiB)
        << "resident " << peak << " KiB from " << baseline;
    ASSERT_TRUE(dropped) << readFile(log);
    EXPECT_LT(droppedAfter, kDropBound);
    const std::string text = readFile(log);
    EXPECT_EQ(occurrences(text, "Hub stopped reading, shutting down connection 1... ("), 1u)
        << text;
    std::cout << "resident KiB " << baseline << " before, at most " << peak
              << " while the hub flooded; dropped after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(droppedAfter).count()
              << " ms\n";

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
}

// The slope of y over x as the median of the slopes between every two
// samples (Theil-Sen): a sample taken while a closed connection's threads
// were still ending, common on a loaded machine, cannot tilt it as it tilts
// a least-squares line.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> slopes;
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t j = i + 1; j < x.size(); ++j)
            if (x[j] != x[i])
                slopes.push_back((y[j] - y[i]) / (x[j] - x[i]));
    if (slopes.empty())
        return 0;
    std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
    return slopes[slopes.size() / 2];
}

// One request over the FIFO pair the way a script sends it (reply FIFO open
// first, then the request line, then the reply read up to its 0x01 and the
// end of the stream). The FIFO pair has one thread in the daemon, so asking
// starts no thread there, as a socket request would.
std::string askAsScript(const VnxSandbox& sandbox, const std::string& request) {
    const int in = open(sandbox.responseFifo().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int out = open(sandbox.requestFifo().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    std::string reply;
    if (in >= 0 && out >= 0) {
        const std::string line = request + "\n";
        if (write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
            close(out);
            const auto end = std::chrono::steady_clock::now() + 30s;
            while (std::chrono::steady_clock::now() < end) {
                struct pollfd p = {in, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0)
                    continue;
                char chunk[4096];
                const ssize_t n = read(in, chunk, sizeof chunk);
                if (n <= 0 && !reply.empty())
                    break;
                if (n > 0)
                    reply.append(chunk, static_cast<size_t>(n));
            }
        } else {
            close(out);
        }
    } else if (out >= 0) {
        close(out);
    }
    if (in >= 0)
        close(in);
    return reply;
}

// The growth of the resident size per reconnect that is not ours. A plain
// build stays within noise (about 0.1 KiB). Under the address sanitizer
// every thread keeps some of the sanitizer's bookkeeping and stack shadow
// resident, and a reconnect starts seven threads: some 3 to 5 KiB per
// reconnect over these cycles, up to 7.5 on a machine busy with other tests.
// The toolkit's state that threads which log used to leave behind added some
// 6 KiB more (10 to 11 in all), and 5.4 KiB in a plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kAllowedKiBPerReconnect = 8.5;
#else
constexpr double kAllowedKiBPerReconnect = 1.0;
#endif

TEST(DaemonHubLink, ReconnectingAgainAndAgainCostsNoMemory) {
    reuseFreedMemoryInChildren();

    VnxSandbox sandbox;
    hub_test::SimHubProcess hub({"--serial", "SIM-LEAK", "--name", "Leak Hub"});
    ASSERT_NE(hub.port(), 0) << hub.banner();
    const std::string address = hub.address();
    writeDaemonConfig(sandbox, {{"/Settings/ManualHubs", address}, {"/General/AutoFind", "0"}});
    ASSERT_TRUE(sandbox.startDaemon());
    const auto listed = [&] {
        return askAsScript(sandbox, "LIST").find(" Leak Hub (") != std::string::npos;
    };
    ASSERT_TRUE(waitUntil(listed)) << readFile(sandbox.defaultLog());

    // One cycle: the hub's connection ends, and a new one logs in.
    const auto reconnect = [&] {
        EXPECT_EQ(askAsScript(sandbox, "KNOWN HUB REMOVE," + address), "OK\x01");
        if (!waitUntil([&] { return !listed(); }))
            return false;
        EXPECT_EQ(askAsScript(sandbox, "KNOWN HUB ADD," + address), "OK\x01");
        return waitUntil(listed);
    };
    // Warm-up: caches, pools and the allocator's own lists fill first.
    constexpr int kWarmUp = 100;
    constexpr int kMeasured = 200;
    constexpr int kEvery = 10;
    for (int i = 0; i < kWarmUp; ++i)
        ASSERT_TRUE(reconnect()) << "cycle " << i << "\n" << readFile(sandbox.defaultLog());
    std::vector<double> cycles;
    std::vector<double> kib;
    for (int i = 0; i <= kMeasured; ++i) {
        if (i % kEvery == 0) {
            cycles.push_back(i);
            kib.push_back(static_cast<double>(residentKiB(sandbox.daemonPid())));
        }
        if (i < kMeasured) {
            ASSERT_TRUE(reconnect()) << "cycle " << kWarmUp + i;
        }
    }
    const double perCycle = slope(cycles, kib);
    std::ostringstream samples;
    for (double v : kib)
        samples << v << " ";
    EXPECT_LT(perCycle, kAllowedKiBPerReconnect)
        << "resident KiB every " << kEvery << " cycles: " << samples.str();
    std::cout << "resident KiB every " << kEvery << " reconnects: " << samples.str() << "(slope "
              << perCycle << " KiB per reconnect)\n";

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
}

}  // namespace
