// Auto-find and auto-use commands over the real channel: flips without an
// argument, a value in one step with "on" and "off" (two requests handled
// back to back end where they asked), the keys they set, and the groups that
// switching on takes.

#include <gtest/gtest.h>

#include "control/AutoCommands.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/records/ClearAutoUsePayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "tests/control/CommandFixture.h"

using namespace control_testing;
using namespace testing_support;

namespace {

// Each test starts with a service-mode instance holding the two hubs, their groups and devices
// from addHubs, with the recorder cleared, so recorded messages come only from the test's own
// requests.
class AutoCommandsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        startInstance(true);
        addHubs();
    }

    // Both requests are queued before the main thread runs either.
    std::pair<wxString, wxString> queuedTogether(const wxString& first, const wxString& second) {
        // Each request runs on its own worker because its processRequest call does not return
        // until the main thread handles it; waiting for two pending requests before pumping makes
        // the main thread take them back to back.
        wxString a;
        wxString b;
        std::thread one([&] { a = server->processRequest(first, IPCServer::ACCESS_FULL); });
        std::thread two([&] { b = server->processRequest(second, IPCServer::ACCESS_FULL); });
        const bool queued = waitUntil([&] { return server->pendingRequestCount() == 2; });
        EXPECT_TRUE(queued);
        // If the two never both queued, the server is stopped before pumping and joining, and the
        // failed expectation reports it.
        if (!queued)
            server->stop();
        // Pumping must come before the joins: until the main thread handles the queued requests,
        // neither worker's call returns.
        pumpUntil([&] { return server->pendingRequestCount() == 0; });
        one.join();
        two.join();
        return {a, b};
    }
};

TEST(DoToggle, FlipsWithoutAnArgumentAndOtherwiseAsksForOnOrOff) {
    struct Case {
        const char* current;
        const char* argument;
        bool toggle;
    };
    // In these cases an empty argument flips; otherwise the current value counts as on only when
    // it is "1" and the argument as on only when it is "on" in any case, and a differing pair
    // flips. So "true" with "on" flips, and "1" with "yes" flips, "yes" asking for off.
    const Case cases[] = {
        {"0", "", true},    {"1", "", true},     {"", "", true},       {"0", "on", true},
        {"1", "on", false}, {"1", "ON", false},  {"1", "off", true},   {"0", "off", false},
        {"1", "yes", true}, {"0", "yes", false}, {"true", "on", true}, {"", "On", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " / " << c.argument);
        EXPECT_EQ(do_toggle(c.current, c.argument), c.toggle);
    }
}

TEST_F(AutoCommandsTest, AutoFindFlipsOrTakesTheValueAskedFor) {
    const auto commands = [&] {
        std::vector<int> out;
        for (const auto& p : recorder->payloads<LookupStateControlEvent>(EVT_LOOKUP_STATE_CONTROL))
            out.push_back(p.command);
        return out;
    };
    EXPECT_EQ(reply("AUTOFIND"), "OK");
    pumpPending();
    EXPECT_TRUE(app->configReadBool("/General/AutoFind", false));
    EXPECT_EQ(reply("AUTOFIND,on"), "OK");   // already on: nothing to do
    EXPECT_EQ(reply("AUTOFIND,yes"), "OK");  // anything but "on" asks for off
    pumpPending();
    EXPECT_FALSE(app->configReadBool("/General/AutoFind", true));
    EXPECT_EQ(commands(), (std::vector<int>{LOOKUP_START, LOOKUP_STOP}));

    // The finder is off before this: two queued "ON" requests give one LOOKUP_START, not two, the
    // second finding the value the first set.
    const auto [a, b] = queuedTogether("AUTOFIND,ON", "AUTOFIND,ON");
    EXPECT_EQ(a, "OK");
    EXPECT_EQ(b, "OK");
    pumpPending();
    EXPECT_TRUE(app->configReadBool("/General/AutoFind", false));
    EXPECT_EQ(commands(), (std::vector<int>{LOOKUP_START, LOOKUP_STOP, LOOKUP_START}));

    // Reset, the setting reads off while the finder still runs: "off" stops
    // it all the same ("on" is no flip then either).
    EXPECT_EQ(reply("CONFIG_RESET"), "OK");
    EXPECT_EQ(reply("AUTOFIND,OFF"), "OK");
    pumpPending();
    EXPECT_FALSE(app->configReadBool("/General/AutoFind", true));
    EXPECT_EQ(commands(), (std::vector<int>{LOOKUP_START, LOOKUP_STOP, LOOKUP_START, LOOKUP_STOP}));
}

TEST_F(AutoCommandsTest, TwoQuickRequestsForOnEndOn) {
    // Sent twice at once, a request handled as a flip would end where it started; each pair must
    // leave its key at "1".
    for (const char* request :
         {"AUTOCONNECT ALL,ON", "AUTOCONNECT GROUP,VX02-Hub.3", "AUTOCONNECT HUB,VX02-Hub"}) {
        SCOPED_TRACE(request);
        const auto [a, b] = queuedTogether(request, request);
        EXPECT_EQ(a, "OK");
        EXPECT_EQ(b, "OK");
    }
    // The group request's key is the hub's serial and the group number, SER1.3; the hub request's
    // key is the serial alone.
    EXPECT_EQ(configValue("/AutoShare/All"), "1");
    EXPECT_EQ(configValue("/AutoConnect/SER1.3"), "1");
    EXPECT_EQ(configValue("/AutoShare/SER1"), "1");

    queuedTogether("AUTOCONNECT ALL,OFF", "AUTOCONNECT ALL,off");
    EXPECT_EQ(configValue("/AutoShare/All"), "0");
}

TEST_F(AutoCommandsTest, AutoUseCommandsSetTheirKeysAndTakeFreeGroups) {
    // The hub name matches ignoring case; group 2 on hub 1 was posted free by addHubs, so
    // switching on takes it.
    EXPECT_EQ(reply("AUTOCONNECT GROUP,vx02-hub.2"), "OK");
    EXPECT_EQ(configValue("/AutoConnect/SER1.2"), "1");
    // The free group is taken at once.
    ASSERT_TRUE(recorder->waitFor(EVT_USE_GROUP));
    EXPECT_EQ(recorder->payloads<QualifiedGroupPayload>(EVT_USE_GROUP)[0].group, 2u);
    const wxString list = reply("LIST");
    // HubSide granted the use, so LIST shows the group with a leading "*".
    EXPECT_NE(list.Find("\n*   Group 2 (VX02-Hub.2)"), wxNOT_FOUND) << list;

    EXPECT_EQ(reply("AUTOCONNECT CLEAR GROUP,VX02-Hub.2"), "OK");
    EXPECT_EQ(configValue("/AutoConnect/SER1.2"), "0");

    recorder->clear();
    EXPECT_EQ(reply("AUTOCONNECT HUB,VX02-Hub.local"), "OK");
    EXPECT_EQ(configValue("/AutoShare/SER2"), "1");
    ASSERT_TRUE(recorder->waitFor(EVT_USE_GROUP));
    EXPECT_EQ(recorder->payloads<QualifiedGroupPayload>(EVT_USE_GROUP)[0].connectionId, 2u);
    EXPECT_EQ(reply("AUTOCONNECT CLEAR HUB,VX02-Hub.local"), "OK");
    EXPECT_EQ(configValue("/AutoShare/SER2"), "0");

    // Without an argument AUTOCONNECT ALL flips: off to on here, with the LIST header then
    // starting with "*", and the second call flips it back to "0".
    EXPECT_EQ(reply("AUTOCONNECT ALL"), "OK");
    EXPECT_EQ(configValue("/AutoShare/All"), "1");
    EXPECT_TRUE(reply("LIST").StartsWith("*Varnexa Manager, below are the available devices:"));
    EXPECT_EQ(reply("AUTOCONNECT ALL"), "OK");
    EXPECT_EQ(configValue("/AutoShare/All"), "0");

    // Clearing all posts one request with the target "*"; once it is handled, both keys are gone
    // from the config rather than set to "0".
    EXPECT_EQ(reply("AUTOCONNECT CLEAR ALL"), "OK");
    ASSERT_TRUE(recorder->waitFor(EVT_CLEAR_AUTO_USE));
    EXPECT_EQ(recorder->payloads<ClearAutoUsePayload>(EVT_CLEAR_AUTO_USE)[0].target, "*");
    pumpPending();
    wxString gone;
    EXPECT_FALSE(app->configReadString("/AutoShare/All", &gone));
    EXPECT_FALSE(app->configReadString("/AutoConnect/SER1.2", &gone));
}

}  // namespace
