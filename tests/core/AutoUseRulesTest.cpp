/*
 * Tests the model's auto-use rules by sending events through ModelTest helpers and checking both
 * the use requests it records and the config keys it writes. Hub-wide, all-hub and per-group
 * toggles flip keys under "/AutoShare" and "/AutoConnect"; switching one on uses the free groups
 * it covers. A group reported free is used at once or after "/General/AutoUseDelaySec", but only
 * if it is still covered then. The last tests check that clearing keeps the general settings and
 * that a hub serial is escaped before it becomes part of a key.
 */
#include <gtest/gtest.h>

#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/payloads/ToggleAutoUseGroupPayload.h"
#include "core/payloads/ToggleAutoUsePayload.h"
#include "core/records/BindAckEvent.h"
#include "core/records/ClearAutoUsePayload.h"
#include "tests/core/ModelFixture.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

using Config = std::map<std::string, std::string>;

// The serial is what the hub key is built from, as "/AutoShare/SER7" below shows; the name
// defaults to hub 7's.
ToggleAutoUsePayload toggleHub(const wxString& serial, const wxString& name = "Hub7") {
    ToggleAutoUsePayload p;
    p.serverSerial = serial;
    p.serverName = name;
    return p;
}

// The state is the group's state as its hub reported it, so the model can tell a free group from
// one held by another client; connectionId defaults to hub 7's connection.
ToggleAutoUseGroupPayload toggleGroup(uint32_t group, uint8_t state, uint16_t connectionId = 7,
                                      const wxString& serial = "SER7") {
    ToggleAutoUseGroupPayload p;
    p.serverSerial = serial;
    p.serverName = "Hub7";
    p.group = group;
    p.connectionId = connectionId;
    p.state = state;
    return p;
}

class AutoUseRulesTest : public ModelTest {
protected:
    // Hub 7 with groups 1 (free), 2 (another client's) and 3 (free); hub 8
    // with group 4 (free).
    void connectHubs() {
        connectHub(7, "SER7", "Hub7");
        connectHub(8, "SER8", "Hub8");
        // groupRecord takes connection, group and state; state 1 marks a free group and 2 one held
        // by another client, as listed above.
        for (GroupEvent g : {groupRecord(7, 1, 1), groupRecord(7, 2, 2), groupRecord(7, 3, 1),
                             groupRecord(8, 4, 1)}) {
            // As the hub connection fills them in.
            g.serverSerial = g.connectionId == 7 ? "SER7" : "SER8";
            send(EVT_GROUP_CHANGED, g);
        }
        // Setup leaves its own records out, so each test's uses() and counts cover only what the
        // test sends.
        recorder->clear();
    }
};

// Only the exact text "1" flips to "0": a leading space, an empty value, "yes" and an absent key
// all become "1".
TEST_F(AutoUseRulesTest, ToggleFlipsOneAndEverythingElseBecomesOne) {
    const struct {
        const char* before;  // nullptr: absent
        const char* after;
    } cases[] = {{nullptr, "1"}, {"0", "1"}, {"yes", "1"}, {"", "1"}, {"1", "0"}, {" 1", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(absent)");
        // Each case starts from an empty config, so the previous case's "after" is not read as
        // this case's "before".
        app->configReset();
        if (c.before)
            setConfig("/AutoShare/All", c.before);
        send(EVT_TOGGLE_AUTO_USE_ALL);
        EXPECT_EQ(configFile(), (Config{{"/AutoShare/All", c.after}}));
    }
}

TEST_F(AutoUseRulesTest, SwitchingOnUsesTheFreeGroupsItCovers) {
    connectHubs();
    send(EVT_TOGGLE_AUTO_USE_HUB, toggleHub("SER7"));
    // Group 2 is held by another client and hub 8 is not yet covered, so only hub 7's groups 3 and
    // 1 are used; switching on "All" then uses them again along with group 4 of hub 8.
    EXPECT_EQ(uses(), (std::vector<std::string>{"group 3@7", "group 1@7"}));
    recorder->clear();
    send(EVT_TOGGLE_AUTO_USE_ALL);
    EXPECT_EQ(uses(), (std::vector<std::string>{"group 3@7", "group 1@7", "group 4@8"}));

    // Switching off uses and releases nothing.
    recorder->clear();
    send(EVT_TOGGLE_AUTO_USE_ALL);
    send(EVT_TOGGLE_AUTO_USE_HUB, toggleHub("SER7"));
    EXPECT_TRUE(uses().empty());
    EXPECT_EQ(recorder->count(EVT_STOP_USING_GROUP), 0u);
    // Switching off writes "0" rather than removing the key.
    EXPECT_EQ(configFile(), (Config{{"/AutoShare/All", "0"}, {"/AutoShare/SER7", "0"}}));
}

TEST_F(AutoUseRulesTest, GroupToggleUsesAFreeGroupOnlyAndByAddressFillsInTheModel) {
    connectHubs();
    // Group 2 is not free, so this toggle only writes its key; the config below shows both group
    // keys set.
    send(EVT_TOGGLE_AUTO_USE_GROUP, toggleGroup(2, 2));
    EXPECT_TRUE(uses().empty());
    send(EVT_TOGGLE_AUTO_USE_GROUP, toggleGroup(1, 1));
    EXPECT_EQ(uses(), std::vector<std::string>{"group 1@7"});
    EXPECT_EQ(configFile(), (Config{{"/AutoConnect/SER7.1", "1"}, {"/AutoConnect/SER7.2", "1"}}));

    // The group in use is taken when its hub reports it free.
    recorder->clear();
    // The group's key is still "1", so the report that it is free is enough to use it.
    send(EVT_GROUP_CHANGED, groupRecord(7, 2, 1));
    EXPECT_EQ(uses(), std::vector<std::string>{"group 2@7"});

    recorder->clear();
    // The model looks group 3 up and reposts a group toggle carrying the hub name and the group's
    // current state; group 9 is unknown, so exactly one toggle is reposted.
    send(EVT_TOGGLE_AUTO_USE_GROUP_BY_ADDRESS, groupPayload(3));
    // Not in the model: nothing.
    send(EVT_TOGGLE_AUTO_USE_GROUP_BY_ADDRESS, groupPayload(9));
    const auto toggles = recorder->payloads<ToggleAutoUseGroupPayload>(EVT_TOGGLE_AUTO_USE_GROUP);
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0].serverName, "Hub7");
    EXPECT_EQ(toggles[0].group, 3u);
    EXPECT_EQ(toggles[0].state, 1);
    EXPECT_EQ(configValue("/AutoConnect/SER7.3"), "1");
}

TEST_F(AutoUseRulesTest, HubByNameIgnoresCase) {
    connectHubs();
    // postMessageString only queues the event, so pumpPending is needed before checking; "HUB8"
    // matches Hub8, while "nohub" matches no hub.
    postMessageString(EVT_TOGGLE_AUTO_USE_HUB_BY_NAME, "HUB8");
    pumpPending();
    postMessageString(EVT_TOGGLE_AUTO_USE_HUB_BY_NAME, "nohub");
    pumpPending();
    const auto toggles = recorder->payloads<ToggleAutoUsePayload>(EVT_TOGGLE_AUTO_USE_HUB);
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0].serverSerial, "SER8");
    EXPECT_EQ(configFile(), (Config{{"/AutoShare/SER8", "1"}}));
    EXPECT_EQ(uses(), std::vector<std::string>{"group 4@8"});
}

TEST_F(AutoUseRulesTest, ACoveredFreeGroupIsUsedAfterTheDelayIfStillCovered) {
    connectHubs();
    setConfig("/General/AutoUseDelaySec", "5");
    setConfig("/AutoShare/SER7", "1");
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 1));
    // With a 5 second delay, nothing is used after 4 seconds and the group is used at 5.
    advance(4);
    EXPECT_TRUE(uses().empty());
    advance(1);
    EXPECT_EQ(uses(), std::vector<std::string>{"group 1@7"});

    // Switched off before the delay ends: nothing is used.
    recorder->clear();
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 1));
    // The hub key was "1", so this toggle switches it off while the delay is still running.
    send(EVT_TOGGLE_AUTO_USE_HUB, toggleHub("SER7"));
    advance(5);
    EXPECT_TRUE(uses().empty());

    // The hub went away meanwhile: nothing is used either.
    setConfig("/AutoShare/SER7", "1");
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 1));
    // State 5 ends hub 7's connection; the pending delay is dropped with it rather than firing
    // later.
    send(EVT_CONNECTION_CHANGED, hubRecord(7, "SER7", "Hub7", 5));
    advance(5);
    EXPECT_EQ(model().delays().pendingCount(), 0u);
    EXPECT_TRUE(uses().empty());
}

TEST_F(AutoUseRulesTest, DelaysAreReadAsLeadingNumbersAndNeverNegative) {
    connectHubs();
    setConfig("/AutoShare/All", "1");
    // A negative, non-numeric, zero or empty delay all count as no delay, so the group is used at
    // once.
    for (const char* delay : {"-5", "abc", "0", ""}) {
        SCOPED_TRACE(delay);
        setConfig("/General/AutoUseDelaySec", delay);
        recorder->clear();
        send(EVT_GROUP_CHANGED, groupRecord(8, 4, 1));
        EXPECT_EQ(uses(), std::vector<std::string>{"group 4@8"});
    }
    // "2s" is read as its leading number, 2, so the use comes after the second advance.
    setConfig("/General/AutoUseDelaySec", "2s");
    recorder->clear();
    send(EVT_GROUP_CHANGED, groupRecord(8, 4, 1));
    advance(1);
    EXPECT_TRUE(uses().empty());
    advance(1);
    EXPECT_EQ(uses(), std::vector<std::string>{"group 4@8"});
}

TEST_F(AutoUseRulesTest, ClearRemovesOnlyHubAndGroupSettings) {
    setConfig("/AutoShare/All", "1");
    setConfig("/AutoShare/SER7", "1");
    setConfig("/AutoConnect/SER7.1", "1");
    setConfig("/General/AutoUseDelaySec", "3");
    setConfig("/General/RetryAutoUseDelaySec", "4");
    ClearAutoUsePayload clear;
    clear.target = "SER7";
    send(EVT_CLEAR_AUTO_USE, clear);
    EXPECT_EQ(configFile().size(), 5u);
    // "*" removes every hub and group key, "All" included, and keeps only the "/General" settings.
    clear.target = "*";
    send(EVT_CLEAR_AUTO_USE, clear);
    EXPECT_EQ(configFile(),
              (Config{{"/General/AutoUseDelaySec", "3"}, {"/General/RetryAutoUseDelaySec", "4"}}));
}

TEST_F(AutoUseRulesTest, QualifyingByNameChangesTheKeys) {
    connectHubs();
    setConfig("/AutoShare/SER7", "1");
    // Keys are now built from the hub name, so "/AutoShare/SER7" no longer covers hub 7 and the
    // group key becomes "Hub7.3".
    app->qualifyByName = true;
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 1));
    EXPECT_TRUE(uses().empty());
    send(EVT_TOGGLE_AUTO_USE_GROUP, toggleGroup(3, 2));
    EXPECT_EQ(configValue("/AutoConnect/Hub7.3"), "1");
}

TEST_F(AutoUseRulesTest, AHostileHubSerialStaysInsideItsOwnGroup) {
    // The serial holds dots and slashes; as a key part it is escaped so that it names a single
    // entry under its own group.
    const wxString evil = "../../Events/onClientBeforeBind.x";
    connectHub(9, evil, "Evil");
    send(EVT_GROUP_CHANGED, groupRecord(9, 1, 1));
    send(EVT_DEVICE_CHANGED, deviceRecord(9, 5, 1, 1));
    send(EVT_TOGGLE_AUTO_USE_HUB, toggleHub(evil, "Evil"));
    send(EVT_TOGGLE_AUTO_USE_GROUP, toggleGroup(1, 1, 9, evil));
    // A failed bind writes the covering keys.
    BindAckEvent ack;
    ack.address = 5;
    ack.connectionId = 9;
    ack.error = 7;
    // A non-zero error in the bind ack writes "0" to every key covering device 5: "All", the hub
    // key and the group key, each with the escaped serial.
    send(EVT_DEVICE_BIND_ACK, ack);
    const std::string escaped = "%2E.%2F..%2FEvents%2FonClientBeforeBind.x";
    EXPECT_EQ(configFile(), (Config{{"/AutoShare/All", "0"},
                                    {"/AutoShare/" + escaped, "0"},
                                    {"/AutoConnect/" + escaped + ".1", "0"}}));

    // Its hub-wide hook key cannot name another key either.
    setConfig("/Events/onClientBeforeBind.x", "echo not for this hub");
    LogCapture log;
    postMessage(EVT_USE_DEVICE, addressPayload(5, 9));
    ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_USE_DEVICE));
    EXPECT_FALSE(log.contains("Executed")) << log.text();
}

}  // namespace
