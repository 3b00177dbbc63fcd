// The daemon against a hub behind a slow link that keeps asking: it reads a
// few kilobytes a second while it sends two thousand time requests a
// second, far more answers than it can take in. Such a hub is alive: it is
// kept, its device stays in use and the daemon stays small and answering,
// on loopback and with a real network's segment size, where TCP's
// acknowledgements stall for many seconds at a time while the hub reads.
// Judged by what went out, it was dropped as a hub that stopped reading
// after some 30 s.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/Product.h"
#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Clock = std::chrono::steady_clock;

// How long the hub is watched: long enough for the old judgement to drop it
// several times over (the acknowledgements stall for 26 s on loopback at
// this rate), and for the send queue to fill to its bound.
constexpr auto kWatched = 120s;
constexpr size_t kWatchedSeconds = std::chrono::seconds(kWatched).count();
constexpr char kReadRate[] = "2500";
constexpr char kTimeRequests[] = "2000";
// The send queue's bound (16 MiB of answers waiting) counted generously for
// the allocator and the sanitizer's bookkeeping.
constexpr long kAllowedGrowthKiB = 64 * 1024;

struct Link {
    const char* name;
    std::vector<std::string> hubArgs;
};

// One daemon and its hub; the cases run side by side, so the watch is paid
// once.
struct WatchedHub {
    explicit WatchedHub(const Link& link) : link(link) {}
    const Link& link;
    VnxSandbox sandbox;
    std::unique_ptr<hub_test::SimHubProcess> hub;
    long baseline = 0;
    long peak = 0;
    // Seconds watched from the first in which the hub took in answers on,
    // and those in which it took some in.
    size_t seconds = 0;
    size_t secondsRead = 0;
};

TEST(SlowHub, AHubThatReadsSlowlyStaysConnectedWithItsDeviceInUse) {
    reuseFreedMemoryInChildren();
    const Link links[] = {{"loopback", {}}, {"MSS 1448", {"--mss", "1448"}}};
    std::vector<std::unique_ptr<WatchedHub>> runs;
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        auto run = std::make_unique<WatchedHub>(link);
        std::vector<std::string> args = {"--serial",    "SIM-SLOW",          "--name",
                                         "Slow Hub",    "--devices",         "1",
                                         "--read-rate", kReadRate,           "--time-requests",
                                         kTimeRequests, "--slow-after-bind", "--report-reads"};
        args.insert(args.end(), link.hubArgs.begin(), link.hubArgs.end());
        run->hub = std::make_unique<hub_test::SimHubProcess>(args);
        ASSERT_NE(run->hub->port(), 0) << run->hub->banner();
        writeDaemonConfig(run->sandbox, {{"/Settings/ManualHubs", run->hub->address()},
                                         {"/General/AutoFind", "0"},
                                         // No second connection while this one is watched.
                                         {"/General/AutoRefreshLookupPeriod", "3600"}});
        ASSERT_TRUE(run->sandbox.startDaemon());
        ASSERT_TRUE(waitForReply(run->sandbox, "LIST", "Sim Device 1 (Slow Hub.1)"))
            << readFile(run->sandbox.defaultLog());
        // The device is taken before the link fills: from its use on, the
        // hub reads slowly and asks the time.
        EXPECT_EQ(run->sandbox.control("CONNECT DEVICE,Slow Hub.1").out, "OK\n");
        run->baseline = residentKiB(run->sandbox.daemonPid());
        run->peak = run->baseline;
        runs.push_back(std::move(run));
    }

    // What the hubs said during the setup is not watched.
    for (auto& run : runs) {
        while (!run->hub->readLine(300ms).empty()) {
        }
    }
    const auto end = Clock::now() + kWatched;
    while (Clock::now() < end) {
        for (auto& run : runs) {
            // The hub's line for the second that passed. The link's start,
            // before the hub first took in answers, is not watched.
            const std::string line = run->hub->readLine(5s);
            const bool read =
                line.rfind("read ", 0) == 0 && std::strtoul(line.c_str() + 5, nullptr, 10) > 0;
            if (read || run->seconds > 0) {
                ++run->seconds;
                run->secondsRead += read ? 1 : 0;
            }
            run->peak = std::max(run->peak, residentKiB(run->sandbox.daemonPid()));
            const SandboxChannel channel(run->sandbox);
            EXPECT_EQ(channel.ask("VERSION"), CLIENT_VERSION) << run->link.name;
        }
    }

    for (auto& run : runs) {
        SCOPED_TRACE(run->link.name);
        const std::string log = readFile(run->sandbox.defaultLog());
        std::cout << run->link.name << ": resident KiB " << run->baseline << " before, at most "
                  << run->peak << "; the hub read in " << run->secondsRead << " of " << run->seconds
                  << " seconds\n";
        EXPECT_THAT(log, Not(HasSubstr("Hub stopped reading")));
        EXPECT_THAT(log, Not(HasSubstr("Connection 1 to " + run->hub->address() + " closed")));
        // The hub read all along: from early in the watch on, in three
        // seconds of four. A client that stopped answering leaves it
        // reading nothing from then on; a busy machine leaves it a second
        // without answers now and then.
        EXPECT_GE(run->seconds, kWatchedSeconds / 2);
        EXPECT_GE(run->secondsRead * 4, run->seconds * 3);
        EXPECT_THAT(run->sandbox.control("DEVICE INFO,Slow Hub.1").out,
                    EndsWith("IN USE BY: YOU\n"));
        EXPECT_LT(run->peak - run->baseline, kAllowedGrowthKiB);
        const ProcessResult daemon = run->sandbox.stopDaemon();
        EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    }
}

}  // namespace
