// The finders' threads against the main thread: connect threads asking the
// hidden-hub list while the bus changes it, and a multicast-DNS finder
// reporting from its lookup thread while it is refreshed, stopped and
// deleted. Run under ThreadSanitizer (make tsan) as well as in the ordinary
// suite.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "core/payloads/HostPortPayload.h"
#include "core/records/LookupStateChangePayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "hub/HiddenHubService.h"
#include "hub/LinuxLookupService.h"
#include "hub/Transport.h"
#include "tests/support/BusHarness.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/mdns/MdnsTestPublisher.h"
#include "tests/support/mdns/PrivateNetwork.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

void post(int id, const wxString& host, int32_t port) {
    postMessage(id, HostPortPayload(host, port));
    pumpPending();
}

void lookup(const wxString& finder, int32_t command) {
    postMessage(EVT_LOOKUP_STATE_CONTROL, LookupStateControlEvent(finder, command));
    pumpPending();
}

TEST(FinderThreads, ConnectThreadsAskTheHiddenListWhileTheBusChangesIt) {
    FakeApplication app;
    app.configWriteString("/Settings/HiddenHubs", "127.0.0.1:1,localhost:2");
    HiddenHubService hidden(&app);

    std::atomic<bool> done{false};
    constexpr int kAskers = 3;
    std::atomic<int> asks[kAskers] = {};
    std::vector<std::future<int>> askers;
    for (int i = 0; i < kAskers; ++i) {
        askers.push_back(std::async(std::launch::async, [&, i] {
            int hits = 0;
            while (!done) {
                hits += hidden.isHubHidden("127.0.0.1", 1, false);
                hits += hidden.isHubHidden("localhost", 2, true);
                ++asks[i];
            }
            return hits;
        }));
    }
    // Keep changing the list until every asker has asked many times while it
    // changed (on a loaded machine a thread may start late), at least 50 rounds.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto everyAskerBusy = [&] {
        for (const auto& a : asks) {
            if (a < 20)
                return false;
        }
        return true;
    };
    for (int round = 0;
         round < 50 || (!everyAskerBusy() && std::chrono::steady_clock::now() < deadline);
         ++round) {
        post(EVT_HIDE_HUB, "127.0.0.1", 3);
        lookup("", LOOKUP_REFRESH);
        post(EVT_UNHIDE_HUB, "127.0.0.1", 3);
    }
    done = true;
    for (auto& asker : askers)
        EXPECT_GT(asker.get(), 0);
    EXPECT_EQ(app.configReadString("/Settings/HiddenHubs", ""), "127.0.0.1:1,localhost:2");
}

TEST(FinderThreads, LookupThreadReportsWhileTheFinderIsRefreshedStoppedAndDeleted) {
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    MdnsTestPublisher publisher;
    ASSERT_EQ(publisher.start({{"Hub One", "hubone.local", "127.0.0.1", 18574}}), "");
    FakeApplication app;
    app.configWriteBool("/General/AutoFind", true);
    app.configWriteInt("/General/BonjourLookupTimeout", 255, true);
    MessageRecorder reports({EVT_HUB_FOUND});

    auto finder =
        std::make_unique<LinuxLookupService>(&app, "Bonjour SSL", "Bonjour SSL", "_varnexa._tcp");
    for (size_t period = 1; period <= 3; ++period) {
        ASSERT_TRUE(reports.waitFor(EVT_HUB_FOUND, period));
        lookup("", LOOKUP_REFRESH);
    }
    lookup("", LOOKUP_STOP);
    lookup("", LOOKUP_START);
    finder.reset();
    // Reports queued before the join are recorded too.
    pumpPending();

    // Each report handed its transport over; the test takes them as the
    // connection manager would.
    for (const auto& report : reports.payloads<LookupStateChangePayload>(EVT_HUB_FOUND)) {
        EXPECT_EQ(report.name, "127.0.0.1:18574");
        report.transport.take();
    }
}

}  // namespace
