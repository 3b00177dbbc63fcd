/*
 * Checks how the model reacts to a hub's answer to a bind of device 5 or group 1 on connection 7,
 * by posting acks and then reading the messages, error boxes, config keys and log lines that
 * follow. postHubBindResult turns a table's hub result into the event the hub connection would
 * post. runTable replays each row under each of its auto-use covers from a reset config, then lets
 * an hour pass so any delayed retry has fired. The other tests cover retry back-off, auto-use
 * switched off meanwhile, use-when-available entries, a group taken away, a hub without a serial
 * and the bound on kicked-off log lines.
 */
#include <gtest/gtest.h>

#include "core/HubLineLimiter.h"
#include "core/LogHubLine.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/records/BindAckEvent.h"
#include "core/records/GroupBindAckEvent.h"
#include "core/records/GroupUnbindAckEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "core/records/UnbindAckEvent.h"
#include "tests/core/BindResultTables.h"
#include "tests/core/ModelFixture.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

// What the hub connection posts for a hub's bind result (device or group).
void postHubBindResult(int result, bool group) {
    // Result -6 posts no ack at all but a when-available request for the same device or group, so
    // those table rows expect that message instead of an error.
    if (result == -6) {
        if (group)
            postMessage(EVT_USE_GROUP_WHEN_AVAILABLE, groupPayload(1));
        else
            postMessage(EVT_USE_DEVICE_WHEN_AVAILABLE, addressPayload(5));
        return;
    }
    // Every result not named below becomes error 4. For example 0, 2, 3 and -5 all give 4, and so
    // does -8 for a group, since only the device ack turns -8 into 7.
    int error = 4;
    if (result == 1)
        error = 0;
    else if (result == -1)
        error = 1;
    else if (result == -7)
        error = 6;
    else if (result == -8 && !group)
        error = 7;
    // The connection 7, group 1 and address 5 match the records SetUp sends, so each ack concerns
    // a group or device the model already knows.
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

// The fixture gives a hub on connection 7 holding group 1 with devices 5 and 6. Each is reported
// with last argument 2, which the tests later change to 1 to report it free.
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

    // Each row runs under each of its covers. The config is reset and only that cover's key is
    // set, and the recorder and log start empty. The hub result is then posted and pumped. Counts,
    // error boxes, the config file and the log note are compared only after an hour has passed. A
    // retried row must show exactly one new use request of the kind matching `group`.
    void runTable(const std::vector<BindResultRow>& rows, bool group) {
        const int retryId = group ? EVT_USE_GROUP : EVT_USE_DEVICE;
        for (const BindResultRow& row : rows) {
            for (Cover cover : row.covers) {
                // Names the hub result and cover in any failure, since one row runs under several
                // covers.
                SCOPED_TRACE(std::to_string(row.hubResult) + ", " + coverName(cover));
                app->configReset();
                for (const auto& [key, value] : coverConfig(cover))
                    setConfig(key, value);
                recorder->clear();
                LogCapture log;
                postHubBindResult(row.hubResult, group);
                pumpPending();
                // An hour is far past the first retry delay, 2 seconds by default as the back-off
                // test shows, so a retried row's request is always counted here.
                advance(3600);
                for (const auto& [id, times] : row.posted)
                    EXPECT_EQ(recorder->count(id), times) << messageIdName(id);
                if (row.retried) {
                    EXPECT_EQ(recorder->count(retryId), 1u) << messageIdName(retryId);
                }
                EXPECT_EQ(errorBoxTexts(*recorder), row.messages);
                // A row with a nullopt config expects exactly the cover's own keys. Other rows
                // give the whole expected file, for example kAllOff when a covered -7 or -8
                // switches every covering key off.
                EXPECT_EQ(configFile(), row.config ? *row.config : coverConfig(cover));
                if (!row.logNote.empty()) {
                    EXPECT_TRUE(log.contains(row.logNote)) << log.text();
                }
            }
        }
    }
};

// The hub address and device name given here only build the expected log notes of the device
// table.
TEST_F(BindAcksTest, DeviceBindResults) {
    runTable(deviceBindResults("10.0.0.7", "Widget"), false);
}

TEST_F(BindAcksTest, GroupBindResults) {
    // After the table, a good group bind with no cover set must use both devices of the group, 6
    // before 5.
    runTable(groupBindResults(), true);
    // A good group bind used the group's devices in list order.
    app->configReset();
    recorder->clear();
    postHubBindResult(1, true);
    pumpPending();
    EXPECT_EQ(uses(), (std::vector<std::string>{"device 6@7", "device 5@7"}));
}

// The hub on connection 8 has an empty serial. An error-7 ack under the all key must leave only
// the all key, switched off, with no key written for that hub or its group.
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

// Both when-available requests stay parked while device 5 and group 1 are held elsewhere.
// Reporting each one free then uses it, in the order the free reports arrive.
TEST_F(BindAcksTest, WhenAvailableEntriesAreUsedOnceFree) {
    postHubBindResult(-6, false);
    postHubBindResult(-6, true);
    pumpPending();
    EXPECT_TRUE(uses().empty());
    send(EVT_DEVICE_CHANGED, deviceRecord(7, 5, 1, 1));
    send(EVT_GROUP_CHANGED, groupRecord(7, 1, 1));
    EXPECT_EQ(uses(), (std::vector<std::string>{"device 5@7", "group 1@7"}));
}

// Five acks with no address set, one per error code, must give exactly four identical error boxes
// between them.
TEST_F(BindAcksTest, AddressZeroShowsTheErrorWhateverTheCode) {
    for (int error : {0, 1, 4, 6, 7}) {
        BindAckEvent ack;
        ack.connectionId = 7;
        ack.error = error;
        send(EVT_DEVICE_BIND_ACK, ack);
    }
    EXPECT_EQ(errorBoxTexts(*recorder), std::vector<std::string>(4, kErrorUsingDevice));
}

// Under the group key each -1 is retried after a delay that doubles from 2 seconds, with no error
// box. The sixth failure in a row schedules nothing and shows the error box instead.
TEST_F(BindAcksTest, RetriesBackOffAndEnd) {
    setConfig("/AutoConnect/SER7.1", "1");
    setConfig("/General/RetryAutoUseDelaySec", "-3");  // counts as the default, 2
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        recorder->clear();
        postHubBindResult(-1, false);
        pumpPending();
        // Attempt n waits 2 << n seconds: 2, 4, 8, 16, then 32. The request must not appear one
        // second early and must appear exactly on time.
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
    // After five retries the sixth failure must leave no delay pending.
    EXPECT_EQ(model().delays().pendingCount(), 0u);
    EXPECT_EQ(errorBoxTexts(*recorder), std::vector<std::string>{kErrorUsingDevice});

    // A good bind starts the count again.
    postHubBindResult(1, false);
    recorder->clear();
    postHubBindResult(-1, false);
    pumpPending();
    // Because the good bind reset the count, this failure waits the first step, 2 seconds, again.
    advance(2);
    EXPECT_EQ(recorder->count(EVT_USE_DEVICE), 1u);
}

// A device retry and a group retry are both scheduled under the hub key with a 5-second delay.
// Switching the key off before they fire must drop both, leaving no pending delay and no use
// request.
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

// Group 1 is held here (last flag true) and then taken away with reason 2, which must log the
// kick. Only the first free report after that waits three seconds before the group is used again.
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
    // Nothing is used after 2 seconds; the use follows at the third.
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
    // The group is now reported held elsewhere without the flag, so this kick must not be recorded
    // in kickedOffGroups.
    send(EVT_GROUP_UNBIND_ACK, kicked);
    EXPECT_TRUE(model().model().kickedOffGroups().empty());
}

// Every device this client used that another client takes is named, once
// an hour each, however many lines the hub's connections wrote: shared with
// them, 9 of 20 devices taken were only counted. A device this client never
// asked for is a repeat, whatever the hub's records say of it, so a hub
// that shows many devices as held here and takes each is held to the
// repeats' bound.
TEST_F(BindAcksTest, EachDeviceThisClientUsedIsNamedWhenTakenOthersAreRepeats) {
    // A clock that stands still: the whole flood falls in one period.
    const auto now = HubLineLimiter::Clock::now();
    // The limiter's clock returns one fixed instant, so every line below falls into a single
    // kPeriod and no count is reset by a new period.
    HubLineLimiter limiter(HubLineLimiter::kPeriod, [now] { return now; });
    setHubLineLimiter(&limiter);
    // Restore sets the limiter back to nullptr at scope exit, even when an assertion leaves the
    // test early, so later tests never see this local limiter.
    struct Restore {
        ~Restore() { setHubLineLimiter(nullptr); }
    } restore;
    const ConnectionEvent hub = hubRecord(8, "SER8", "Hub8");
    send(EVT_CONNECTION_CHANGED, hub);
    const HubLineSource from = hubLineSourceOf(hub);
    noteKnownHub(from.address);
    // The hub's first connection, and errors, take all of its other news.
    for (uint64_t line = 1; line <= HubLineNews::kLinesPerHub; ++line)
        EXPECT_TRUE(limiter.admit(HubLineKind::ConnectionError, from, 80, line));

    // Devices 1 to 20 are bound by this client. Devices 21 to 220 are only reported as held here
    // (last flag true) and are never asked for.
    constexpr uint32_t kUsed = 20;
    constexpr uint32_t kClaimed = 200;
    for (uint32_t address = 1; address <= kUsed + kClaimed; ++address) {
        DeviceEvent device = deviceRecord(8, address, 1, 2, true);
        device.product = wxString::Format("Device %u", address);
        send(EVT_DEVICE_CHANGED, device);
        if (address <= kUsed)
            send(EVT_USE_DEVICE, addressPayload(address, 8));
    }
    LogCapture log;
    const auto lines = [&](const wxString& part) {
        size_t n = 0;
        for (const LogCapture::Record& record : log.records())
            n += record.text.Contains(part) ? 1 : 0;
        return n;
    };
    // Three rounds of 220 unbind acks with reason 2, 660 in all, are posted and pumped one round
    // at a time. Each used device must still be named exactly once, and all kick lines together
    // must stay within 20 plus the per-hub line bound.
    for (int round = 0; round < 3; ++round) {
        for (uint32_t address = 1; address <= kUsed + kClaimed; ++address) {
            UnbindAckEvent ack;
            ack.address = address;
            ack.connectionId = 8;
            ack.reason = 2;
            postMessage(EVT_DEVICE_UNBIND_ACK, ack);
        }
        pumpPending();
    }
    for (uint32_t address = 1; address <= kUsed; ++address)
        EXPECT_EQ(lines(wxString::Format("You were just kicked off 'Device %u'", address)), 1u)
            << address;
    EXPECT_LE(lines("You were just kicked off"), kUsed + HubLineLimiter::kLinesPerHub);
    // Flushing the counts must write the summary of the suppressed lines, naming Hub8.
    limiter.writeCounts(true);
    EXPECT_TRUE(log.contains(" more records like this from hub Hub8 (10.0.0.8:18574)"))
        << log.text();
}

}  // namespace
