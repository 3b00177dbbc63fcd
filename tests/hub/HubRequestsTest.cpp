// Bus requests becoming hub requests: only the named connection sends, every
// connection's handler lets the request go on, and requests that cannot be
// sent as asked are refused.

#include <gtest/gtest.h>

#include <functional>

#include "core/UseRequests.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/IgnoreDevicePayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/records/EncryptedRequest.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/PortPowerControlPayload.h"
#include "hub/HubRequestBuilder.h"
#include "hub/HubRequestLedger.h"
#include "hub/HubRequests.h"
#include "tests/hub/FakeHubContext.h"
#include "tests/hub/HubTestSupport.h"
#include "tests/support/BusHarness.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace testing_support;
using hub_test::FakeHubContext;
using hub_test::msgText;

// These are the nine bus requests that HubRequests handles. Every test posts from this list, and
// the tail recorder listens for all of it.
const std::vector<int> kRequestIds = {
    EVT_PERFORM_USE_DEVICE,       EVT_PERFORM_STOP_USING_DEVICE, EVT_PERFORM_USE_GROUP,
    EVT_PERFORM_STOP_USING_GROUP, EVT_PERFORM_POWER_PORT,        EVT_REMOTE_EXEC_REQUEST,
    EVT_SET_ADMIN_PASSWORD,       EVT_PERFORM_IGNORE_DEVICE,     EVT_SEND_DEVICE_PASSWORD};

// One connection's request handlers, bound as a protocol handler binds them.
struct Connection {
    // context and ledger are declared before requests, so both exist when requests is built from
    // them. The bindings are made in the constructor body, once every member is ready.
    explicit Connection(uint16_t id) : context(id) { requests.bindTo(bindings); }
    FakeHubContext context;
    HubRequestLedger ledger;
    HubRequests requests{context, ledger};
    BusBindings bindings;
};

// Copies the bytes into the request's data and tags them with the connection that should send
// them.
EncryptedRequest encrypted(const std::string& bytes, uint32_t id) {
    EncryptedRequest p;
    p.setData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    p.connectionId = id;
    return p;
}

// Posts the request of that id for connection `id`.
void postRequest(int requestId, uint16_t id) {
    switch (requestId) {
        case EVT_PERFORM_USE_DEVICE:
        case EVT_PERFORM_STOP_USING_DEVICE:
            postMessage(requestId, qualifiedAddress(0x0102, id));
            break;
        case EVT_PERFORM_USE_GROUP:
        case EVT_PERFORM_STOP_USING_GROUP:
            postMessage(requestId, qualifiedGroup(3, id));
            break;
        case EVT_PERFORM_POWER_PORT: {
            PortPowerControlPayload p;
            p.address = 2;
            p.on = 1;
            p.connectionId = id;
            postMessage(requestId, p);
            break;
        }
        case EVT_REMOTE_EXEC_REQUEST:
        case EVT_SET_ADMIN_PASSWORD:
            postMessage(requestId, encrypted("cipher", id));
            break;
        case EVT_PERFORM_IGNORE_DEVICE: {
            IgnoreDevicePayload p;
            p.idVendor = 0x1234;
            p.idProduct = 0x5678;
            p.connectionId = id;
            postMessage(requestId, p);
            break;
        }
        case EVT_SEND_DEVICE_PASSWORD: {
            AddressConnIdStringPayload p;
            p.address = 0x0102;
            p.connectionId = id;
            p.string = "secret";
            postMessage(requestId, p);
            break;
        }
    }
}

// The expected bytes come from the builders, so this file checks which connection sends what, and
// the builder tests check the layouts. "cipher" is 6 bytes, hence the length 6.
std::string expectedRequest(int requestId) {
    const std::string cipher = "cipher";
    const auto* data = reinterpret_cast<const uint8_t*>(cipher.data());
    switch (requestId) {
        case EVT_PERFORM_USE_DEVICE:
            return msgText(makeDeviceBindMsg(0x0102).get());
        case EVT_PERFORM_STOP_USING_DEVICE:
            return msgText(makeDeviceUnbindMsg(0x0102).get());
        case EVT_PERFORM_USE_GROUP:
            return msgText(makeGroupBindMsg(3).get());
        case EVT_PERFORM_STOP_USING_GROUP:
            return msgText(makeGroupUnbindMsg(3).get());
        case EVT_PERFORM_POWER_PORT:
            return msgText(makePowerPortMsg(2, 1).get());
        case EVT_REMOTE_EXEC_REQUEST:
            return msgText(makeRemoteExecMsg(data, 6).get());
        case EVT_SET_ADMIN_PASSWORD:
            return msgText(makeSetAdminPasswordMsg(data, 6).get());
        case EVT_PERFORM_IGNORE_DEVICE:
            return msgText(makeIgnoreDeviceMsg(0x1234, 0x5678).get());
        case EVT_SEND_DEVICE_PASSWORD:
            return msgText(makeDevicePasswordMsg(0x0102, "secret").get());
    }
    // Reached only for an id outside kRequestIds.
    return std::string();
}

class HubRequestsTest : public ::testing::Test {
protected:
    // The fixture's members are already bound by the time SetUp runs. Pumping here delivers
    // anything still queued from before, so that none of it lands in this test's counts.
    void SetUp() override { pumpPending(); }

    // Bound before the connections, so it runs after them: it sees a request
    // only when every connection's handler let it go on.
    MessageRecorder tail{kRequestIds};
    // Two connections with ids 5 and 7. Requests for id 9 match neither connection.
    Connection hub5{5};
    Connection hub7{7};
    LogCapture log;
};

// Each request goes to 7, 5 and the absent 9. The tail must see all three, which means a handler
// lets a request pass even when it is not its own. Each real connection must send exactly one
// message, the same bytes the builder gives.
TEST_F(HubRequestsTest, OnlyTheNamedConnectionSendsAndEveryOneLetsTheRequestGoOn) {
    for (int requestId : kRequestIds) {
        SCOPED_TRACE(messageIdName(requestId));
        const size_t before5 = hub5.context.sent().size();
        const size_t before7 = hub7.context.sent().size();
        postRequest(requestId, 7);
        postRequest(requestId, 5);
        postRequest(requestId, 9);  // no such connection
        pumpPending();
        EXPECT_EQ(tail.count(requestId), 3u);
        const auto sent7 = hub7.context.sent();
        const auto sent5 = hub5.context.sent();
        ASSERT_EQ(sent7.size(), before7 + 1);
        ASSERT_EQ(sent5.size(), before5 + 1);
        EXPECT_EQ(sent7.back(), expectedRequest(requestId));
        EXPECT_EQ(sent5.back(), expectedRequest(requestId));
    }
}

// A take call answers true once and removes the entry. That is why hub 7's device bind reads false
// on the second try, and why no entry may be left over for a request that was never made.
TEST_F(HubRequestsTest, BindsAndPasswordsAreNotedBeforeTheyGoOut) {
    postMessage(EVT_PERFORM_USE_DEVICE, qualifiedAddress(0x0102, 7));
    // 255 is the highest group the hub accepts, so it is noted like any other.
    postMessage(EVT_PERFORM_USE_GROUP, qualifiedGroup(255, 7));
    postRequest(EVT_SEND_DEVICE_PASSWORD, 7);
    pumpPending();
    EXPECT_TRUE(hub7.ledger.takeDeviceBind(0x0102));
    EXPECT_TRUE(hub7.ledger.takeGroupBind(255));
    EXPECT_TRUE(hub7.ledger.takePasswordSent(0x0102));
    // Nothing was asked of hub 5, and nothing else of hub 7.
    EXPECT_FALSE(hub5.ledger.takeDeviceBind(0x0102));
    EXPECT_FALSE(hub5.ledger.takeGroupBind(255));
    EXPECT_FALSE(hub7.ledger.takeDeviceBind(0x0102));
    EXPECT_FALSE(hub7.ledger.takePasswordSent(0x0102));
}

// A refused group sends nothing and logs an error naming the group and the connection. The request
// still passes on: the tail records the use-group request once.
TEST_F(HubRequestsTest, GroupsAboveTheHubsRangeAreRefused) {
    postMessage(EVT_PERFORM_USE_GROUP, qualifiedGroup(260, 7));
    postMessage(EVT_PERFORM_STOP_USING_GROUP, qualifiedGroup(256, 7));
    pumpPending();
    EXPECT_TRUE(hub7.context.sent().empty());
    // 260 cut to a byte is 4, so a group-4 bind in the ledger would show the request was truncated
    // instead of refused.
    EXPECT_FALSE(hub7.ledger.takeGroupBind(4));  // not group 260 cut to 4
    EXPECT_TRUE(log.contains(wxLOG_Error, "Group 260 on connection 7"));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Group 256 on connection 7"));
    EXPECT_EQ(tail.count(EVT_PERFORM_USE_GROUP), 1u);
}

// The fake context records calls in order. Release of address 9 must come before the device-unbind
// message, type 38, goes out, and hub 5 must record nothing.
TEST_F(HubRequestsTest, TheDriverHearsOfAReleaseBeforeTheHub) {
    postMessage(EVT_PERFORM_STOP_USING_DEVICE, qualifiedAddress(9, 7));
    pumpPending();
    EXPECT_EQ(hub7.context.calls(), (std::vector<std::string>{"release 9", "send 38"}));
    EXPECT_TRUE(hub5.context.calls().empty());
}

// The version is set on hub 7 before each post. A new recorder each time keeps earlier cases'
// message boxes out of the count. A refusal shows one box whose text ends with the version as
// major.minor.revision.
TEST_F(HubRequestsTest, IgnoringADeviceNeedsAHubOf243OrLater) {
    const struct {
        uint8_t major, minor, revision;
        bool sent;
        const char* version;
    } cases[] = {{2, 4, 2, false, "2.4.2"},
                 {2, 4, 3, true, ""},
                 {2, 5, 0, true, ""},
                 {3, 0, 0, true, ""},
                 {1, 0, 0, false, "1.0.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        hub7.context.info.serverMajor = c.major;
        hub7.context.info.serverMinor = c.minor;
        hub7.context.info.serverRevision = c.revision;
        MessageRecorder boxes({EVT_DISPLAY_COALESCABLE_MESSAGE_BOX});
        const size_t before = hub7.context.sent().size();
        postRequest(EVT_PERFORM_IGNORE_DEVICE, 7);
        pumpPending();
        EXPECT_EQ(hub7.context.sent().size(), before + (c.sent ? 1 : 0));
        const auto shown = boxes.payloads<MessageBoxEvent>(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX);
        if (c.sent) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message,
                  wxString("Only supported with server version 2.4.3 or later.\n\n"
                           "This server is version ") +
                      c.version);
        EXPECT_EQ(shown[0].style, 516);
    }
}

// Both opaque requests exceed the frame by one byte. Neither reaches the hub, and an error
// containing "too large" is logged instead.
TEST_F(HubRequestsTest, AnAdministrationRequestTooLargeForAFrameIsNotSent) {
    const std::string huge(MAX_OPAQUE_BLOCK + 1, 'x');
    postMessage(EVT_REMOTE_EXEC_REQUEST, encrypted(huge, 7));
    postMessage(EVT_SET_ADMIN_PASSWORD, encrypted(huge, 7));
    pumpPending();
    EXPECT_TRUE(hub7.context.sent().empty());
    EXPECT_TRUE(log.contains(wxLOG_Error, "too large"));
}

}  // namespace
