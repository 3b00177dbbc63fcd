// The hub's records, answers and notices travelling from a simulated hub over
// TLS through a real connection into the client's model, and the model's
// requests travelling back.

#include <gtest/gtest.h>

#include <functional>

#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/payloads/RenameServerPayload.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/UnbindAckEvent.h"
#include "tests/hub/HubUseFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace testing_support;
using namespace simhub;

namespace hub_test {
namespace {

// Sets only the address and group of the hub's record; every other field keeps SimDevice's
// defaults.
SimDevice device(uint32_t address, uint8_t group) {
    SimDevice d;
    d.address = address;
    d.group = group;
    return d;
}

SimGroup group(uint8_t number) {
    SimGroup g;
    g.group = number;
    return g;
}

// Connection 7 is the id every test here connects under; address names a device or a group,
// depending on the event the payload is posted with.
AddressConnIdStringPayload textFor(uint32_t address, const wxString& text) {
    AddressConnIdStringPayload p;
    p.address = address;
    p.connectionId = 7;
    p.string = text;
    return p;
}

using HubUseEndToEnd = HubUseTest;

// Each step changes the hub or posts a use and then waits for connection 7's summary. The steps
// run in order, so each expected summary builds on the one before it.
TEST_F(HubUseEndToEnd, RecordsFromTheHubKeepTheModel) {
    SimulatedHub& hub = startHub(hubWith({group(1)}, {device(5, 1)}));
    connect(hub, 7);
    ASSERT_EQ(summary(7), "d5:1|g1:1");
    SimDevice renamed = device(5, 1);
    renamed.nickname = "Scanner";
    const struct {
        const char* what;
        std::function<void()> step;
        std::string model;
    } steps[] = {
        {"a new device goes to the front", [&] { hub.updateDevice(device(6, 2)); },
         "d6:1 d5:1|g1:1"},
        {"an updated device keeps its place", [&] { hub.updateDevice(renamed); },
         "d6:1 d5:1(Scanner)|g1:1"},
        {"state 0 removes a device", [&] { hub.removeDevice(6); }, "d5:1(Scanner)|g1:1"},
        {"another client takes the group", [&] { hub.giveGroupToAnotherClient(1); },
         "d5:1(Scanner)|g1:2"},
        {"the group comes free", [&] { hub.updateGroup(group(1)); }, "d5:1(Scanner)|g1:1"},
        {"using the group uses its devices",
         [&] { postMessage(EVT_USE_GROUP, qualifiedGroup(1, 7)); }, "d5:2(Scanner)|g1:2"},
        {"a new device in the held group is used", [&] { hub.updateDevice(device(8, 1)); },
         "d8:2 d5:2(Scanner)|g1:2"},
        {"state 5 purges the connection", [&] { disconnect(7); }, ""},
    };
    for (const auto& s : steps) {
        // All the steps share one loop, so the trace names the step that failed.
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_TRUE(waitForSummary(7, s.model)) << summary(7);
    }
    // The group's use comes first and brings in device 5; device 8 joins later because it appears
    // in the group already held.
    EXPECT_EQ(uses(), (std::vector<std::string>{"group 1@7", "device 5@7", "device 8@7"}));
    // Each bound device went on to the USB side.
    EXPECT_EQ(handedTypes(7), (std::vector<int>{MSG_DEVICE_BIND_ACK, MSG_DEVICE_BIND_ACK}));
}

TEST_F(HubUseEndToEnd, AnswersToRequestsNeverMadeChangeNothing) {
    SimulatedHub& hub = startHub(hubWith({group(1)}, {device(5, 1)}));
    connect(hub, 7);
    // Clearing the recorder here keeps the posts made while connecting out of the counts below.
    recorder->clear();
    LogCapture log;
    hub.sendToAll(buildDeviceBindAck(5, 1).get());
    hub.sendToAll(buildGroupBindAck(1, 1).get());
    hub.sendToAll(buildDevicePasswordAck(5).get());
    // Messages of one link are handled in order: once the notice is shown,
    // the three before it have been handled.
    hub.sendToAll(buildServerNotice("marker").get());
    ASSERT_TRUE(waitForPosted(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX));
    pumpPending();
    // None of the events a requested bind or password would post may appear for these unrequested
    // acks.
    for (int id : {EVT_DEVICE_BIND_ACK, EVT_GROUP_BIND_ACK, EVT_USE_DEVICE, EVT_USE_GROUP,
                   EVT_PERFORM_USE_DEVICE, EVT_REQUEST_DEVICE_PASSWORD}) {
        EXPECT_EQ(recorder->count(id), 0u) << messageIdName(id);
    }
    EXPECT_TRUE(handedTypes(7).empty()) << "a device no one asked for reached the USB side";
    EXPECT_EQ(summary(7), "d5:1|g1:1");
    // Each unrequested ack leaves a warning naming the device or group and the connection.
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Device bind ack for device 5 on connection 7"));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Group bind ack for group 1 on connection 7"));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Device password ack for device 5 on connection 7"));

    // A request the client makes is still answered as before.
    postMessage(EVT_USE_DEVICE, qualifiedAddress(5, 7));
    // The ignored acks leave nothing pending, so a real request still ends in state 2 with exactly
    // one bind ack handed on.
    EXPECT_TRUE(waitForSummary(7, "d5:2|g1:1"));
    EXPECT_EQ(handedTypes(7), std::vector<int>{MSG_DEVICE_BIND_ACK});
}

TEST_F(HubUseEndToEnd, APasswordTheHubAcceptsLeadsToTheUseAndIsSaved) {
    SimDevice locked = device(5, 1);
    locked.password = "secret";
    SimulatedHub& hub = startHub(hubWith({group(1)}, {locked}));
    connect(hub, 7);
    recorder->clear();
    postMessage(EVT_USE_DEVICE, qualifiedAddress(5, 7));
    ASSERT_TRUE(waitForPosted(EVT_REQUEST_DEVICE_PASSWORD));
    // As the window answers with "Save Password" ticked.
    postMessage(EVT_PRESAVE_DEVICE_PASSWORD, textFor(5, "secret"));
    postMessage(EVT_SEND_DEVICE_PASSWORD, textFor(5, "secret"));
    EXPECT_TRUE(waitForSummary(7, "d5:2|g1:1"));
    // Device 5's use is recorded twice: once for the request that drew the password prompt and
    // once more after the password is sent.
    EXPECT_EQ(uses(), (std::vector<std::string>{"device 5@7", "device 5@7"}));
    EXPECT_EQ(handedTypes(7), std::vector<int>{MSG_DEVICE_BIND_ACK});
    EXPECT_EQ(hub.receivedCount(MSG_DEVICE_PASSWORD), 1u);
    // The saved entry is keyed by the hub's serial and the device address ("SER7.5"), followed by
    // the password.
    EXPECT_EQ(configValue("/General/PresavedPasswords"), "SER7.5,secret");
}

TEST_F(HubUseEndToEnd, ReleasesAndTakeAwaysReachTheModelAndTheUsbSide) {
    SimDevice failing = device(6, 1);
    // With unbindResult -1, the hub's release of device 6 fails while device 5's succeeds.
    failing.unbindResult = -1;
    SimulatedHub& hub = startHub(hubWith({group(1)}, {device(5, 1), failing}));
    connect(hub, 7);
    postMessage(EVT_USE_DEVICE, qualifiedAddress(5, 7));
    postMessage(EVT_USE_DEVICE, qualifiedAddress(6, 7));
    ASSERT_TRUE(waitForSummary(7, "d6:2 d5:2|g1:1"));
    recorder->clear();
    LogCapture log;

    postMessage(EVT_STOP_USING_DEVICE, qualifiedAddress(5, 7));
    postMessage(EVT_STOP_USING_DEVICE, qualifiedAddress(6, 7));
    // Device 5 drops back to state 1, while device 6 stays at state 2 because its release failed.
    EXPECT_TRUE(waitForSummary(7, "d6:2 d5:1|g1:1"));
    ASSERT_TRUE(waitForPosted(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX));
    // The failed release shows up as a coalescable message box with this text.
    EXPECT_EQ(recorder->payloads<MessageBoxEvent>(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX)[0].message,
              "There was an error unsharing this device");

    // The hub gives device 6 to another client: released here too.
    hub.giveDeviceToAnotherClient(6);
    EXPECT_TRUE(waitForSummary(7, "d6:2 d5:1|g1:1"));
    // Two unbind acks are awaited. Device 5's carries reason 0, from the client's own release.
    // Device 6's carries reason 2, from the hub giving the device away.
    ASSERT_TRUE(waitForPosted(EVT_DEVICE_UNBIND_ACK, 2));
    const auto unbinds = recorder->payloads<UnbindAckEvent>(EVT_DEVICE_UNBIND_ACK);
    EXPECT_EQ(unbinds[0].address, 5u);
    EXPECT_EQ(unbinds[0].reason, 0);
    EXPECT_EQ(unbinds[1].address, 6u);
    EXPECT_EQ(unbinds[1].reason, 2);
    EXPECT_TRUE(log.contains("You were just kicked off"));
    // The USB side receives both binds and then both releases, in the order they happened.
    EXPECT_EQ(handedTypes(7), (std::vector<int>{MSG_DEVICE_BIND_ACK, MSG_DEVICE_BIND_ACK,
                                                MSG_DEVICE_UNBIND_ACK, MSG_DEVICE_UNBIND_ACK}));
}

// Checks that the config keys built from hub text hold that text only in escaped form, so "../" in
// it cannot reach keys under another group such as Events.
TEST_F(HubUseEndToEnd, HubTextThatClimbsGroupsChangesNoKeyOutsideItsOwn) {
    const std::string climbing = "../../Events/onClientBeforeBind.x";
    const std::string escaped = "%2E.%2F..%2FEvents%2FonClientBeforeBind.x";
    const auto before = configFile();

    // Such a serial cannot even name the hub's certificate: the login is
    // refused and nothing is written.
    SimHubOptions refused = hubWith({group(1)}, {device(5, 1)});
    refused.serial = climbing;
    open(startHub(refused), 6);
    // waitForEnd is used instead of connect, because after a refused login no records ever reach
    // the model.
    ASSERT_TRUE(waitForEnd(6));
    EXPECT_EQ(summary(6), "");
    EXPECT_EQ(configFile(), before);

    // The hub's name (which qualifies it here) and a device serial can say
    // the same; every key built from them stays in its group.
    app->qualifyByName = true;
    SimDevice d = device(5, 1);
    d.serial = climbing;
    d.bindResult = -8;  // a failure under auto-use switches keys off
    SimHubOptions options = hubWith({group(1)}, {d});
    options.name = climbing;
    connect(startHub(options), 7);
    // Toggling auto-use for group 1 binds device 5. Its bindResult of -8 fails, which writes the
    // auto-use keys as "0".
    postMessage(EVT_TOGGLE_AUTO_USE_GROUP_BY_ADDRESS, qualifiedGroup(1, 7));
    ASSERT_TRUE(waitForPosted(EVT_DEVICE_BIND_ACK));
    // Nickname text lands unchanged as a value; only key names are escaped.
    postMessage(EVT_SET_GROUP_NICKNAME, textFor(1, "touch /tmp/owned"));
    postMessage(EVT_SET_DEVICE_NICKNAME, textFor(5, "touch /tmp/owned"));
    RenameServerPayload rename;
    rename.serverSerial = "SER7";
    rename.serverName = "Lab hub";
    postMessage(EVT_RENAME_HUB, rename);
    pumpPending();

    // The config must equal the starting file plus exactly these keys, so any other key written
    // fails the comparison. The keys from the hub's name and the device serial carry only the
    // escaped form, while the group and hub keys use the serial SER7.
    auto expected = before;
    expected["/AutoConnect/" + escaped + ".1"] = "0";
    expected["/AutoShare/" + escaped] = "0";
    expected["/AutoShare/All"] = "0";
    expected["/Group/SER7.1"] = "touch /tmp/owned";
    expected["/Device/4660.22136." + escaped] = "touch /tmp/owned";
    expected["/Hubs/SER7"] = "Lab hub";
    EXPECT_EQ(configFile(), expected);
}

}  // namespace
}  // namespace hub_test
