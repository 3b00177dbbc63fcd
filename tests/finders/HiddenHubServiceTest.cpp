/*
 * Tests HiddenHubService: matching hubs against the hidden list by name and by resolved address,
 * editing the list through hide and unhide requests, and when and on which thread the address
 * cache is rebuilt. ObservedHiddenHubs gives the service a TestClock as its time source and
 * overrides lookupHost to record every name resolved and to block on "slow.example" until the test
 * releases it, which the threading tests use to hold one thread inside a rebuild.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/payloads/HostPortPayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "hub/HiddenHubService.h"
#include "tests/finders/FinderTestSupport.h"
#include "tests/support/BusHarness.h"
#include "tests/support/FakeApplication.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const char* const LIST = "/Settings/HiddenHubs";

// A hidden-hub list with a clock the test turns and a record of the names it
// looks up; "slow.example" holds its lookup until the test lets it go.
struct TestClock {
    std::chrono::steady_clock::time_point now{};
};

class ObservedHiddenHubs : public HiddenHubService {
public:
    // The clock is captured by reference and must outlive the service.
    ObservedHiddenHubs(Application* app, TestClock& clock)
        : HiddenHubService(app, [&clock] { return clock.now; }) {}

    // Each promise can be satisfied only once, so a test may let "slow.example" be resolved a
    // single time.
    std::promise<void> slowStarted;
    std::promise<void> slowRelease;

    // Returns a copy taken under the lock, since lookups run on whichever thread rebuilds the
    // cache.
    std::vector<std::pair<std::string, uint32_t>> lookups() {
        std::lock_guard<std::mutex> lock(mutex);
        return looked;
    }

protected:
    bool lookupHost(const wxString& host, uint32_t port, std::vector<HiddenAddress>* out) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            looked.emplace_back(host.utf8_string(), port);
        }
        if (host == "slow.example") {
            slowStarted.set_value();
            slowRelease.get_future().wait();
            out->push_back({"10.1.2.3", port});
            return true;
        }
        return HiddenHubService::lookupHost(host, port, out);
    }

private:
    std::mutex mutex;
    std::vector<std::pair<std::string, uint32_t>> looked;
};

void post(int id, const wxString& host, int32_t port) {
    postMessage(id, HostPortPayload(host, port));
    pumpPending();
}

// A refresh addressed to any finder reaches the hidden-hub list too.
void refresh() {
    lookupCommand("Manual", LOOKUP_REFRESH);
}

TEST(HiddenHubService, NameTestIgnoresCaseButNotThePort) {
    FakeApplication app;
    app.configWriteString(LIST, "Hub1.local:18574,10.0.0.5:18574,fe80::1:18574");
    HiddenHubService hidden(&app);
    struct Case {
        const char* host;
        uint32_t port;
        bool hidden;
    };
    // Host names compare without case, the port must match exactly, a name is not matched by its
    // first label alone, and an empty host never matches.
    for (const Case& c : std::vector<Case>{{"hub1.LOCAL", 18574, true},
                                           {"hub1.local", 18575, false},
                                           {"hub1", 18574, false},
                                           {"10.0.0.5", 18574, true},
                                           {"FE80::1", 18574, true},
                                           {"", 18574, false}}) {
        EXPECT_EQ(hidden.isHiddenByName(c.host, c.port), c.hidden) << c.host << ":" << c.port;
    }
}

TEST(HiddenHubService, HideAddsOnceInLowerCaseAndRefusesUnusableEntries) {
    // The last four cases are refused and leave the list untouched: an empty host, port 0, a port
    // above 65535, and a host with a comma, the list's own separator.
    const std::vector<ListRequest> cases = {
        {"b:2", "A.example", 1, "b:2,a.example:1"},
        {"b:2,a.example:1", "A.EXAMPLE", 1, "b:2,a.example:1"},
        {"", "h", 5, "h:5"},
        // Any rewrite lowers the whole list.
        {"B:2", "c", 3, "b:2,c:3"},
        {"b:2", "", 5, "b:2"},
        {"b:2", "x", 0, "b:2"},
        {"b:2", "x", 70000, "b:2"},
        {"b:2", "x,y", 1, "b:2"},
    };
    FakeApplication app;
    checkListRequests(app, LIST, EVT_HIDE_HUB, cases,
                      [&] { return std::make_unique<HiddenHubService>(&app); });
}

TEST(HiddenHubService, UnhideRemovesTheEntryInAnyCase) {
    // Removal ignores case and removing the only entry leaves an empty string; an unlisted entry,
    // an empty host or port 0 leaves the list as it was, not even lowered.
    const std::vector<ListRequest> cases = {
        {"A:1,b:2", "b", 2, "a:1"}, {"a:1,b:2,c:3", "B", 2, "a:1,c:3"},
        {"a:1", "a", 1, ""},        {"a:1", "z", 9, "a:1"},
        {"A:1", "", 1, "A:1"},      {"A:1", "a", 0, "A:1"},
    };
    FakeApplication app;
    checkListRequests(app, LIST, EVT_UNHIDE_HUB, cases,
                      [&] { return std::make_unique<HiddenHubService>(&app); });
}

TEST(HiddenHubService, AddressTestMatchesWhatTheListedNamesResolveTo) {
    FakeApplication app;
    app.configWriteString(LIST, "127.0.0.1:18574,localhost:18575,nocolon,h:abc,h:70000");
    TestClock clock;
    ObservedHiddenHubs hidden(&app, clock);
    EXPECT_TRUE(hidden.isHiddenByAddress("127.0.0.1", 18574));
    EXPECT_TRUE(hidden.isHiddenByAddress("127.0.0.1", 18575));
    EXPECT_FALSE(hidden.isHiddenByAddress("127.0.0.1", 18576));
    EXPECT_FALSE(hidden.isHiddenByAddress("127.0.0.2", 18574));
    // The connect path asks through one question, by name or by address.
    HiddenHubCheck& check = hidden;
    EXPECT_TRUE(check.isHubHidden("LOCALHOST", 18575, true));
    EXPECT_FALSE(check.isHubHidden("localhost", 18575, false));
    EXPECT_TRUE(check.isHubHidden("127.0.0.1", 18575, false));
    EXPECT_FALSE(check.isHubHidden("127.0.0.1", 18575, true));
    // Unusable entries are never looked up.
    EXPECT_EQ(hidden.lookups(), (std::vector<std::pair<std::string, uint32_t>>{
                                    {"127.0.0.1", 18574}, {"localhost", 18575}}));
}

TEST(HiddenHubService, IPv6EntriesSplitAtTheirLastColon) {
    FakeApplication app;
    app.configWriteString(LIST, "fe80::1:18574");
    TestClock clock;
    ObservedHiddenHubs hidden(&app, clock);
    // An address test builds the cache, resolving each usable entry once, so the lookup record
    // shows how the entry was split.
    hidden.isHiddenByAddress("10.0.0.1", 1);
    EXPECT_EQ(hidden.lookups(),
              (std::vector<std::pair<std::string, uint32_t>>{{"fe80::1", 18574}}));
}

TEST(HiddenHubService, CacheIsRebuiltAfterAHideAndOnARefreshAnHourOld) {
    FakeApplication app;
    app.configWriteString(LIST, "127.0.0.1:1");
    TestClock clock;
    ObservedHiddenHubs hidden(&app, clock);
    const auto start = clock.now;

    EXPECT_TRUE(hidden.isHiddenByAddress("127.0.0.1", 1));
    EXPECT_TRUE(hidden.isHiddenByAddress("127.0.0.1", 1));
    // The first address test built the cache; the second answered from it without a lookup.
    EXPECT_EQ(hidden.lookups().size(), 1u);

    // A change made elsewhere: the name test sees it at once, the address
    // test only once the cache is rebuilt.
    app.configWriteString(LIST, "127.0.0.1:1,127.0.0.1:2");
    EXPECT_TRUE(hidden.isHiddenByName("127.0.0.1", 2));
    clock.now = start + 10min;
    refresh();
    // Ten minutes old: the refresh keeps the cache, which still lacks port 2.
    EXPECT_FALSE(hidden.isHiddenByAddress("127.0.0.1", 2));
    clock.now = start + 59min;
    refresh();
    EXPECT_FALSE(hidden.isHiddenByAddress("127.0.0.1", 2));
    clock.now = start + 60min;
    refresh();
    // At exactly an hour the refresh rebuilds, resolving both entries: one lookup from the first
    // build plus two now makes 3.
    EXPECT_TRUE(hidden.isHiddenByAddress("127.0.0.1", 2));
    EXPECT_EQ(hidden.lookups().size(), 3u);

    // A hide made here takes effect at the next test.
    post(EVT_HIDE_HUB, "127.0.0.1", 3);
    EXPECT_TRUE(hidden.isHiddenByAddress("127.0.0.1", 3));
    post(EVT_UNHIDE_HUB, "127.0.0.1", 3);
    EXPECT_FALSE(hidden.isHiddenByAddress("127.0.0.1", 3));
}

TEST(HiddenHubService, ASlowNameHoldsUpOnlyTheThreadThatResolvesIt) {
    FakeApplication app;
    app.configWriteString(LIST, "127.0.0.1:1");
    TestClock clock;
    ObservedHiddenHubs hidden(&app, clock);
    ASSERT_TRUE(hidden.isHiddenByAddress("127.0.0.1", 1));

    // Hiding slow.example makes the next address test rebuild, and that rebuild stops inside the
    // slow lookup.
    post(EVT_HIDE_HUB, "slow.example", 2);
    std::future<void> slowStarted = hidden.slowStarted.get_future();
    auto rebuilding =
        std::async(std::launch::async, [&] { return hidden.isHiddenByAddress("10.1.2.3", 2); });
    ASSERT_EQ(slowStarted.wait_for(20s), std::future_status::ready);

    // Meanwhile another connect thread answers from the cache it has.
    auto other =
        std::async(std::launch::async, [&] { return hidden.isHiddenByAddress("127.0.0.1", 1); });
    const bool otherAnswered = other.wait_for(20s) == std::future_status::ready;
    // Released before the assertions so the rebuilding thread is not left blocked; a future from
    // std::async waits for its task when destroyed.
    hidden.slowRelease.set_value();
    ASSERT_TRUE(otherAnswered);
    EXPECT_TRUE(other.get());
    EXPECT_TRUE(rebuilding.get());
}

TEST(HiddenHubService, BeforeTheFirstCacheIsBuiltOtherThreadsWaitForIt) {
    FakeApplication app;
    app.configWriteString(LIST, "slow.example:2");
    TestClock clock;
    ObservedHiddenHubs hidden(&app, clock);
    std::future<void> slowStarted = hidden.slowStarted.get_future();
    auto first =
        std::async(std::launch::async, [&] { return hidden.isHiddenByAddress("10.1.2.3", 2); });
    ASSERT_EQ(slowStarted.wait_for(20s), std::future_status::ready);

    // With no cache yet, an answer now could let a hidden hub through.
    auto second =
        std::async(std::launch::async, [&] { return hidden.isHiddenByAddress("10.1.2.3", 2); });
    // A 200 ms timeout shows the second caller is held while the first builds the cache.
    const bool waited = second.wait_for(200ms) == std::future_status::timeout;
    hidden.slowRelease.set_value();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    // One lookup in all: the second caller used the cache the first built rather than resolving
    // again.
    EXPECT_EQ(hidden.lookups().size(), 1u);
}

}  // namespace
