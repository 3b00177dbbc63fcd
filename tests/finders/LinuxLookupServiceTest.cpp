/*
 * Runs a LinuxLookupService on a private network, with an mDNS test publisher where one is needed.
 * Each test checks what the finder reports, what it logs and when a browse period starts, using
 * HubReports and a log capture. Commands go out through lookupCommand, and the test pumps the bus
 * to see their effect. The last test needs no private network and checks how the lookup timeout
 * setting is clamped.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/records/LookupStateControlEvent.h"
#include "hub/LinuxLookupService.h"
#include "tests/finders/FinderTestSupport.h"
#include "tests/finders/HubReports.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/mdns/MdnsTestPublisher.h"
#include "tests/support/mdns/PrivateNetwork.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const char* const NAME = "Bonjour SSL";
const char* const TYPE = "_varnexa._tcp";

// Each record whose text contains the string adds one, however many times the string appears in
// that record.
size_t linesWith(const LogCapture& log, const wxString& text) {
    size_t n = 0;
    for (const LogCapture::Record& record : log.records())
        n += record.text.Contains(text);
    return n;
}

// Settings for a finder whose browse periods outlast the test unless it
// says otherwise.
void longPeriods(FakeApplication& app, bool autoFind) {
    // 255 is the largest value the finder keeps, as the clamping test shows.
    app.configWriteInt("/General/BonjourLookupTimeout", 255, true);
    app.configWriteBool("/General/AutoFind", autoFind);
}

TEST(LinuxLookupService, ReportsAnAnnouncedHubAsASecureTransportToItsIPv4Address) {
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    MdnsTestPublisher publisher;
    // The second hub has no address, so only the first is expected among the reports.
    ASSERT_EQ(publisher.start({{"Hub One", "hubone.local", "127.0.0.1", 18574},
                               {"Hub NoAddr", "noaddr.local", "", 18575}}),
              "");
    FakeApplication app;
    longPeriods(app, true);
    HubReports reports;
    LogCapture log;

    LinuxLookupService finder(&app, NAME, NAME, TYPE);
    // With auto-find on, construction alone starts a period, and the stop right after lets the off
    // line be logged.
    ASSERT_TRUE(reports.waitFor(1));
    lookupCommand(NAME, LOOKUP_STOP);

    const std::vector<HubReport> taken = reports.take();
    ASSERT_EQ(taken.size(), 1u);
    // The report is named by address and port, not by the announced hub name.
    EXPECT_EQ(taken[0].name, "127.0.0.1:18574");
    EXPECT_EQ(taken[0].host, "127.0.0.1");
    EXPECT_EQ(taken[0].port, 18574u);
    EXPECT_TRUE(taken[0].secure);
    EXPECT_EQ(taken[0].service, &finder);
    // The root label is told that the period began.
    ASSERT_EQ(reports.messages().count(EVT_UPDATE_ROOT_LABEL), 1u);
    EXPECT_EQ(reports.messages().of(EVT_UPDATE_ROOT_LABEL)[0].stringValue(), "");
    EXPECT_EQ(linesWith(log, "Auto-find using Bonjour SSL - on"), 1u);
    EXPECT_EQ(linesWith(log, "Auto-find using Bonjour SSL - off"), 1u);
}

TEST(LinuxLookupService, StartStopAndRefreshFollowTheCommandsAndTheAutoFindSetting) {
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    FakeApplication app;
    longPeriods(app, false);
    HubReports reports;
    LogCapture log;
    LinuxLookupService finder(&app, NAME, NAME, TYPE);
    // Each browse period announces its start on the root label.
    auto periodStarted = [&](size_t n) {
        return reports.messages().waitFor(EVT_UPDATE_ROOT_LABEL, n);
    };
    auto periods = [&] { return reports.rootLabelUpdates(); };

    // While auto-find is off, nothing starts until a command asks for it.
    pumpFor(200ms);
    EXPECT_EQ(periods(), 0u) << "auto-find off at construction";

    lookupCommand(NAME, LOOKUP_START);
    ASSERT_TRUE(periodStarted(1));
    // A start with no name reaches the finder, but it is on already, and the stop and refresh
    // named Manual are for another finder, so none of these adds a period or an off line.
    lookupCommand("", LOOKUP_START);
    lookupCommand("Manual", LOOKUP_STOP);
    lookupCommand("Manual", LOOKUP_REFRESH);
    // A refresh needs auto-find on, even for a finder that is on.
    lookupCommand(NAME, LOOKUP_REFRESH);
    pumpFor(300ms);
    EXPECT_EQ(periods(), 1u);
    EXPECT_EQ(linesWith(log, "Auto-find using Bonjour SSL - on"), 1u);
    EXPECT_EQ(linesWith(log, "- off"), 0u);

    // With auto-find now on, a refresh with no name starts the second period.
    app.configWriteBool("/General/AutoFind", true);
    lookupCommand("", LOOKUP_REFRESH);
    ASSERT_TRUE(periodStarted(2));

    lookupCommand("", LOOKUP_STOP);
    EXPECT_EQ(linesWith(log, "Auto-find using Bonjour SSL - off"), 1u);
    // An off finder is not started by a refresh, and a second stop is quiet.
    lookupCommand("", LOOKUP_REFRESH);
    lookupCommand(NAME, LOOKUP_STOP);
    pumpFor(300ms);
    EXPECT_EQ(periods(), 2u);
    EXPECT_EQ(linesWith(log, "- off"), 1u);
    // The long periods mean no timeout line appears within the test.
    EXPECT_EQ(linesWith(log, "timed out"), 0u);
}

TEST(LinuxLookupService, AStackHoldingThePortForItselfEndsThePeriodWithTheInitError) {
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    // Another socket holds the mDNS port, so the finder's stack cannot initialise.
    const int holder = PrivateNetwork::holdMdnsPortExclusively();
    ASSERT_NE(holder, -1);

    FakeApplication app;
    longPeriods(app, true);
    HubReports reports;
    LogCapture log;
    {
        LinuxLookupService finder(&app, NAME, NAME, TYPE);
        ASSERT_TRUE(reports.messages().waitFor(EVT_UPDATE_ROOT_LABEL, 1));
        ASSERT_TRUE(pumpUntil([&] { return log.contains("calling mDNS_init"); }));
        EXPECT_TRUE(log.contains(wxLOG_Error, "calling mDNS_init, try turning off auto-find"))
            << log.text();
        // The finder stays on; the next refresh tries again.
        lookupCommand(NAME, LOOKUP_REFRESH);
        ASSERT_TRUE(reports.messages().waitFor(EVT_UPDATE_ROOT_LABEL, 2));
        lookupCommand(NAME, LOOKUP_STOP);
        EXPECT_TRUE(log.contains("Auto-find using Bonjour SSL - off"));
    }
    // The port is released only after the finder has been deleted at the end of the block.
    close(holder);
    // A failed init yields no reports.
    EXPECT_TRUE(reports.take().empty());
}

TEST(LinuxLookupService, DeletingARunningFinderJoinsItsLookupThread) {
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    FakeApplication app;
    longPeriods(app, true);
    HubReports reports;
    auto finder = std::make_unique<LinuxLookupService>(&app, NAME, NAME, TYPE);
    ASSERT_TRUE(reports.messages().waitFor(EVT_UPDATE_ROOT_LABEL, 1));
    const auto before = std::chrono::steady_clock::now();
    finder.reset();
    // The stop reaches the poll at once instead of after its wait.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 900ms);
}

TEST(LinuxLookupService, LookupTimeoutSettingIsKeptWithinOneTo255) {
    struct Case {
        int setting;
        unsigned ticks;
    };
    FakeApplication app;
    app.configWriteBool("/General/AutoFind", false);
    {
        LinuxLookupService finder(&app, NAME, NAME, TYPE);
        // With no timeout setting written, the finder uses 4.
        EXPECT_EQ(finder.getLookupTimeout(), 4u) << "default";
    }
    for (const Case& c :
         std::vector<Case>{{0, 1}, {1, 1}, {4, 4}, {255, 255}, {260, 255}, {-3, 1}}) {
        app.configWriteInt("/General/BonjourLookupTimeout", c.setting, true);
        LinuxLookupService finder(&app, NAME, NAME, TYPE);
        EXPECT_EQ(finder.getLookupTimeout(), c.ticks) << c.setting;
    }
}

}  // namespace
