#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/records/BindAckEvent.h"
#include "core/records/GroupBindAckEvent.h"
#include "core/records/GroupUnbindAckEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "tests/core/BindResultTables.h"
#include "tests/core/ModelFixture.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

// What the hub connection posts for a hub's bind result (device or group).
void postHubBindResult(int result, bool group) {
    if (result == -6) {
        if (group)
            postMessage(EVT_USE_GROUP_WHEN_AVAILABLE, groupPayload(1));
        else
            postMessage(EVT_USE_DEVICE_WHEN_AVAILABLE, addressPayload(5));
        return;
    }
    int error = 4;
    if (result == 1)
        error = 0;
    else if (result == -1)
        error = 1;
    else if (result == -7)
        error = 6;
    else if (result == -8 && !group)
        error = 7;
    if (group) {
        GroupBindAckEvent ack;
        ack.group = 1;
        ack.connectionId = 7;
        ack.error = error;
        postMessage(EVT_GROUP_BIND_ACK, ack);
    } else {
        BindAckEvent ack;
        ack.address = 5;
        ack.connectionId = 7;
        ack.error = error;
        postMessage(EVT_DEVICE_BIND_ACK, ack);
    }
}

struct Case {
    int hubResult;
    std::vector<Cover> covers;
    std::vector<std::string> messages;
    std::vector<int> posted;        // further messages expected, each as often as listed
    std::optional<Config> config;   // nullopt: unchanged
    const char* logNote = nullptr;  // a note logged instead of a message
};

class BindAcksTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        connectHub();
        // Group 1 is held by another client and holds devices 5 and 6.
        send(EVT_GROUP_CHANGED, groupRecord(7, 1, 2));
        send(EVT_DEVICE_CHANGED, deviceRecord(7, 5, 1, 2));
        send(EVT_DEVICE_CHANGED, deviceRecord(7, 6, 1, 2));
    }

    void runTable(const std::vector<Case>& cases, bool group) {
        for (const Case& c : cases) {
            for (Cover cover : c.covers) {
                SCOPED_TRACE(std::to_string(c.hubResult) + ", " + coverName(cover));
                app->configReset();
                for (const auto& [key, value] : coverConfig(cover))
                    setConfig(key, value);
                recorder->clear();
                LogCapture log;
                postHubBindResult(c.hubResult, group);
                pumpPending();
                advance(3600);
                for (int id : c.posted)
                    EXPECT_EQ(recorder->count(id), std::count(c.posted.begin(), c.posted.end(), id))
                        << messageIdName(id);
                EXPECT_EQ(errorBoxTexts(*recorder), c.messages);
                EXPECT_EQ(configFile(), c.config ? *c.config : coverConfig(cover));
                if (c.logNote) {
                    EXPECT_TRUE(log.contains(c.logNote)) << log.text();
                }
            }
        }
    }
};

TEST_F(BindAcksTest, DeviceBindResults) {
    const std::vector<Cover> covered{Cover::Group, Cover::Hub, Cover::All};
    const Config allOff{
        {"/AutoShare/All", "0"}, {"/AutoShare/SER7", "0"}, {"/AutoConnect/SER7.1", "0"}};
    runTable(
        {
            {1, {Cover::None, Cover::Group, Cover::Hub, Cover::All}, {}, {}, std::nullopt},
            {-1, {Cover::None}, {kErrorUsingDevice}, {}, std::nullopt},
            // Retried after a while, without a message.
            {-1, covered, {}, {EVT_USE_DEVICE}, std::nullopt},
            {-6, {Cover::None, Cover::All}, {}, {}, std::nullopt},
            {-7, {Cover::None}, {}, {EVT_REQUEST_DEVICE_PASSWORD}, std::nullopt},
            {-7, covered, {}, {EVT_REQUEST_DEVICE_PASSWORD}, allOff},
            {-8, {Cover::None}, {kGroupNotOwned}, {}, std::nullopt},
            {-8, covered, {kGroupNotOwned}, {}, allOff},
            {0, {Cover::None}, {kNotAuthorized}, {}, std::nullopt},
            {2, {Cover::Group}, {kNotAuthorized}, {}, Config{{"/AutoConnect/SER7.1", "0"}}},
            {0,
             {Cover::Hub},
             {},
             {},
             Config{{"/AutoShare/SER7", "1"}, {"/AutoConnect/SER7.1", "0"}},
             "Note, you are auto-using hub '10.0.0.7' but you are not authorized to use attached "
             "device 'Widget'"},
            {2,
             {Cover::All},
             {},
             {},
             Config{{"/AutoShare/All", "1"}, {"/AutoConnect/SER7.1", "0"}},
             "not authorized to use attached device 'Widget'"},
        },
        false);
}

TEST_F(BindAcksTest, GroupBindResults) {
    const std::vector<Cover> covered{Cover::Group, Cover::Hub, Cover::All};
    runTable(
        {
            // Every device of the group is used.
            {1, {Cover::None, Cover::All}, {}, {EVT_USE_DEVICE, EVT_USE_DEVICE}, std::nullopt},
            {-1, {Cover::None}, {kErrorUsingGroup}, {}, std::nullopt},
            {-1, covered, {}, {EVT_USE_GROUP}, std::nullopt},
            {-6, {Cover::None, Cover::All}, {}, {}, std::nullopt},
            {-7, {Cover::None, Cover::Group, Cover::Hub, Cover::All}, {}, {}, std::nullopt},
            {-8, {Cover::None, Cover::Group}, {kNotAuthorizedGroup}, {}, std::nullopt},
            {0,
             {Cover::Hub, Cover::All},
             {},
             {},
             std::nullopt,
             "Note, you are auto-using hub 'Hub7' but you are not authorized to use group 1"},
        },
        true);
    // A good group bind used the group's devices in list order.
    app->configReset();
    recorder->clear();
    postHubBindResult(1, true);
    pumpPending();
    EXPECT_EQ(uses(), (std::vector<std::string>{"device 6@7", "device 5@7"}));
}

TEST_F(BindAcksTest, AHubWithoutSerialWritesNoKeyOfItsOwn) {
    connectHub(8, "", "NoSerial");
    send(EVT_DEVICE_CHANGED, deviceRecord(8, 5, 1, 1));
    setConfig("/AutoShare/All", "1");
    BindAckEvent ack;
    ack.address = 5;
    ack.connectionId = 8;
    ack.error = 7;
    send(EVT_DEVICE_BIND_ACK, ack);
    EXPECT_EQ(configFile(), (Config{{"/AutoShare/All", "0"}}));
}

TEST_F(BindAcksTest, WhenAvailableEntriesAreUsedOnceFree) {
    postHubBindResult(-6, false);
    postHubBindResult(-6, true);
    pumpPending();
    EXPECT_TRUE(uses().empty());
    send(EVT_DEVICE_CHANGED, deviceRecord(7, 5, 1, 1));
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 1));
    EXPECT_EQ(uses(), (std::vector<std::string>{"device 5@7", "group 1@7"}));
}

TEST_F(BindAcksTest, AddressZeroShowsTheErrorWhateverTheCode) {
    for (int error : {0, 1, 4, 6, 7}) {
        BindAckEvent ack;
        ack.connectionId = 7;
        ack.error = error;
        send(EVT_DEVICE_BIND_ACK, ack);
    }
    EXPECT_EQ(errorBoxTexts(*recorder), std::vector<std::string>(4, kErrorUsingDevice));
}

TEST_F(BindAcksTest, RetriesBackOffAndEnd) {
    setConfig("/AutoConnect/SER7.1", "1");
    setConfig("/General/RetryAutoUseDelaySec", "-3");  // counts as the default, 2
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        recorder->clear();
        postHubBindResult(-1, false);
        pumpPending();
        const int delay = 2 << attempt;
        advance(delay - 1);
        EXPECT_EQ(recorder->count(EVT_USE_DEVICE), 0u);
        advance(1);
        EXPECT_EQ(recorder->count(EVT_USE_DEVICE), 1u);
        EXPECT_TRUE(errorBoxTexts(*recorder).empty());
    }
    recorder->clear();
    postHubBindResult(-1, false);
    pumpPending();
    EXPECT_EQ(model().delays().pendingCount(), 0u);
    EXPECT_EQ(errorBoxTexts(*recorder), std::vector<std::string>{kErrorUsingDevice});

    // A good bind starts the count again.
    postHubBindResult(1, false);
    recorder->clear();
    postHubBindResult(-1, false);
    pumpPending();
    advance(2);
    EXPECT_EQ(recorder->count(EVT_USE_DEVICE), 1u);
}

TEST_F(BindAcksTest, ARetryIsDroppedWhenAutoUseWasSwitchedOffMeanwhile) {
    setConfig("/AutoShare/SER7", "1");
    setConfig("/General/RetryAutoUseDelaySec", "5");
    postHubBindResult(-1, false);
    postHubBindResult(-1, true);
    pumpPending();
    setConfig("/AutoShare/SER7", "0");
    advance(3600);
    EXPECT_EQ(model().delays().pendingCount(), 0u);
    EXPECT_TRUE(uses().empty());
}

TEST_F(BindAcksTest, AGroupTakenAwayIsTakenBackAfterThreeSeconds) {
    setConfig("/AutoConnect/SER7.1", "1");
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 2, true));
    GroupUnbindAckEvent kicked;
    kicked.group = 1;
    kicked.connectionId = 7;
    kicked.reason = 2;
    LogCapture log;
    send(EVT_GROUP_UNBIND_ACK, kicked);
    EXPECT_TRUE(log.contains("You were just kicked off group 1"));
    recorder->clear();

    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 1));
    advance(2);
    EXPECT_TRUE(uses().empty());
    advance(1);
    EXPECT_EQ(uses(), std::vector<std::string>{"group 1@7"});

    // Only once: the next free report is used at once.
    recorder->clear();
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 1));
    EXPECT_EQ(uses(), std::vector<std::string>{"group 1@7"});

    // A group this client does not hold is not noted.
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 2));
    send(EVT_GROUP_UNBIND_ACK, kicked);
    EXPECT_TRUE(model().model().kickedOffGroups().empty());
}

}  // namespace
