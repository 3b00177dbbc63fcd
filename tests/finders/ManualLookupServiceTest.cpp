/*
 * Checks ManualLookupService, which reports hubs from the comma-separated list under
 * /Settings/ManualHubs when commanded, and adds or removes entries on bus messages. Each test
 * reads the reports through HubReports and, where name, host and port matter, converts them to
 * comparable Reported values. Most tests pass LATER so that the finder's own first report stays
 * out of the counts; without it, that report comes about a second after construction.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/payloads/HostPortPayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "hub/ManualLookupService.h"
#include "tests/finders/FinderTestSupport.h"
#include "tests/finders/HubReports.h"
#include "tests/support/FakeApplication.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const char* const LIST = "/Settings/ManualHubs";
// Keeps the first report out of the way of tests that do not look at it.
// (The toolkit's console timers overflow beyond about 35 minutes.)
constexpr auto LATER = std::chrono::minutes(10);

struct Reported {
    std::string name;
    std::string host;
    uint32_t port;
};

// Takes every new report, so each call sees only what came in since the previous call.
std::vector<Reported> reportedOf(HubReports& reports) {
    std::vector<Reported> out;
    for (const HubReport& r : reports.take()) {
        out.push_back({r.name.utf8_string(), r.host.utf8_string(), r.port});
    }
    return out;
}

bool operator==(const Reported& a, const Reported& b) {
    return a.name == b.name && a.host == b.host && a.port == b.port;
}

void PrintTo(const Reported& r, std::ostream* os) {
    *os << r.name << " -> " << r.host << ":" << r.port;
}

TEST(ManualLookupService, RefreshReportsEveryWellFormedEntry) {
    struct Case {
        const char* list;
        std::vector<Reported> expected;
    };
    // An entry counts only when a colon is followed by a port from 1 to 65535 and a non-empty
    // host. The port is split off at the last colon, so fe80::1:18574 gives host fe80::1 and port
    // 18574. Empty pieces between commas are skipped, and the host keeps its case.
    const std::vector<Case> cases = {
        {"", {}},
        {"10.0.0.1:18574", {{"10.0.0.1:18574", "10.0.0.1", 18574}}},
        {"nocolon,10.0.0.2:18575", {{"10.0.0.2:18575", "10.0.0.2", 18575}}},
        {"host:abc,host:18574x,host:,:", {}},
        // A hub's 22-character id is not an address.
        {"abcdefghijklmnopqrstuv", {}},
        {"fe80::1:18574", {{"fe80::1:18574", "fe80::1", 18574}}},
        {"h:0,h:70000,h:-1,h:65535", {{"h:65535", "h", 65535}}},
        {",,a.example:5,", {{"a.example:5", "a.example", 5}}},
        {"Hub.Example:7,b:8", {{"Hub.Example:7", "Hub.Example", 7}, {"b:8", "b", 8}}},
    };
    FakeApplication app;
    HubReports reports;
    ManualLookupService finder(&app, LATER);
    // The same finder is refreshed for every case, so each case's reports are only those of its
    // own refresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        app.configWriteString(LIST, c.list);
        lookupCommand("Manual", LOOKUP_REFRESH);
        EXPECT_EQ(reportedOf(reports), c.expected);
    }
}

TEST(ManualLookupService, CommandsReachItByItsNameOrByNoNameAndStopDoesNothing) {
    FakeApplication app;
    app.configWriteString(LIST, "a:1");
    HubReports reports;
    ManualLookupService finder(&app, LATER);

    // A start or refresh with no name, and a start named Manual, each report the single entry
    // once, giving three reports.
    lookupCommand("", LOOKUP_START);
    lookupCommand("", LOOKUP_REFRESH);
    lookupCommand("Manual", LOOKUP_START);
    EXPECT_EQ(reports.take().size(), 3u);

    // No reports follow these: another finder's name, the name in a different letter case, a stop,
    // and the unknown command 7.
    lookupCommand("Bonjour SSL", LOOKUP_REFRESH);
    lookupCommand("manual", LOOKUP_REFRESH);
    lookupCommand("Manual", LOOKUP_STOP);
    lookupCommand("Manual", 7);
    EXPECT_TRUE(reports.take().empty());
}

TEST(ManualLookupService, TransportsAreSecureUnlessEncryptAllIsOff) {
    FakeApplication app;
    app.configWriteString(LIST, "a:1");
    HubReports reports;
    ManualLookupService finder(&app, LATER);

    lookupCommand("Manual", LOOKUP_REFRESH);
    // A hub added by message is reported too, so two reports come in.
    postMessage(EVT_ADD_KNOWN_HUB, HostPortPayload("b", 2));
    pumpPending();
    std::vector<HubReport> taken = reports.take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0].secure);
    EXPECT_TRUE(taken[1].secure);
    EXPECT_EQ(taken[0].service, &finder);

    // With EncryptAll off, the refreshed entries a:1 and b:2 and the new c:3 are all insecure,
    // three reports in all.
    app.configWriteBool("/General/EncryptAll", false);
    lookupCommand("Manual", LOOKUP_REFRESH);
    postMessage(EVT_ADD_KNOWN_HUB, HostPortPayload("c", 3));
    pumpPending();
    taken = reports.take();
    ASSERT_EQ(taken.size(), 3u);
    for (const HubReport& r : taken)
        EXPECT_FALSE(r.secure) << r.name;
}

TEST(ManualLookupService, AddStoresNewHubsInLowerCaseAndReportsThemAsGiven) {
    // Each case gives the list before, the host and port sent, and the list expected after. A host
    // that matches an existing entry without regard to case is not added again.
    const std::vector<ListRequest> cases = {
        {"", "Hub.Example", 18574, "hub.example:18574"},
        {"hub.example:18574", "HUB.example", 18574, "hub.example:18574"},
        // Written by hand in another case: known all the same.
        {"Hub.Example:18574", "hub.example", 18574, "Hub.Example:18574"},
        {"a:1", "b", 2, "a:1,b:2"},
        {"", "fe80::1", 18574, "fe80::1:18574"},
        // Refused: a port out of range, a host that would make two entries.
        {"a:1", "h", 70000, "a:1"},
        {"a:1", "h", 0, "a:1"},
        {"a:1", "h", -1, "a:1"},
        {"a:1", "x:2,y", 3, "a:1"},
    };
    FakeApplication app;
    HubReports reports;
    checkListRequests(
        app, LIST, EVT_ADD_KNOWN_HUB, cases,
        [&] { return std::make_unique<ManualLookupService>(&app, LATER); },
        [&](const ListRequest& c) {
            // A hub added is reported at once under its entry, and connected
            // by the host as given; a hub known already is not reported.
            std::vector<Reported> expected;
            // A changed list means the hub was new. The expected report name is the lowercased
            // host:port, while the host keeps the case sent, so Hub.Example gives the name
            // hub.example:18574 and the host Hub.Example.
            if (std::string(c.list) != c.stored) {
                const wxString entry = wxString::Format("%s:%d", c.host, c.port).Lower();
                expected.push_back({entry.utf8_string(), c.host, static_cast<uint32_t>(c.port)});
            }
            EXPECT_EQ(reportedOf(reports), expected);
        });
}

TEST(ManualLookupService, RemoveDropsTheEntryInAnyCaseAndLeavesNoStrayComma) {
    // Host matching ignores case and every duplicate entry is removed. A port that differs or is
    // out of range leaves the list as it was.
    const std::vector<ListRequest> cases = {
        {"a:1,b:2", "a", 1, "b:2"},
        {"a:1", "a", 1, ""},
        {"a:1,b:2,c:3", "b", 2, "a:1,c:3"},
        {"a:1,b:2", "B", 2, "a:1"},
        {"Hub.Example:7,b:2", "hub.example", 7, "b:2"},
        {"a:1,a:1,b:2", "a", 1, "b:2"},
        {"a:1", "z", 9, "a:1"},
        {"a:1", "a", 2, "a:1"},
        {"a:1", "a", 65537, "a:1"},
    };
    FakeApplication app;
    HubReports reports;
    checkListRequests(app, LIST, EVT_REMOVE_KNOWN_HUB, cases,
                      [&] { return std::make_unique<ManualLookupService>(&app, LATER); });
    // Removing reports nothing and closes nothing itself.
    EXPECT_TRUE(reports.take().empty());
}

TEST(ManualLookupService, FirstReportComesAboutASecondAfterConstruction) {
    FakeApplication app;
    app.configWriteString(LIST, "a:1");
    HubReports reports;
    const auto made = std::chrono::steady_clock::now();
    // No delay argument is given here, so the default timing of the first report is what gets
    // measured.
    ManualLookupService finder(&app);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_GE(std::chrono::steady_clock::now() - made, 900ms);
    EXPECT_EQ(reports.messages().count(EVT_HUB_FOUND), 1u);
}

TEST(ManualLookupService, ShutDownCancelsTheFirstReport) {
    FakeApplication app;
    app.configWriteString(LIST, "a:1");
    HubReports reports;
    MessageRecorder starts({EVT_START_MANUAL_LOOKUP});
    {
        ManualLookupService finder(&app, 50ms);
        // Unbinding before the 50ms delay runs out keeps the delayed start from being posted.
        finder.unbindEvents();
        pumpFor(300ms);
    }
    EXPECT_EQ(starts.count(EVT_START_MANUAL_LOOKUP), 0u);
    EXPECT_TRUE(reports.take().empty());
}

}  // namespace
