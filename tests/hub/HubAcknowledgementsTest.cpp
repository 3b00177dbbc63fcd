// The hub's answers to binds, unbinds and passwords as they reach the bus and
// the client driver; answers to requests never made are dropped.

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/records/BindAckEvent.h"
#include "core/records/GroupBindAckEvent.h"
#include "core/records/GroupUnbindAckEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/UnbindAckEvent.h"
#include "hub/HubAcknowledgements.h"
#include "hub/HubRequestLedger.h"
#include "tests/hub/FakeHubContext.h"
#include "tests/hub/HubTestSupport.h"
#include "tests/support/BusHarness.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace testing_support;
using hub_test::FakeHubContext;
using hub_test::msgText;

constexpr uint32_t DEVICE_BIND_ACK_PAYLOAD = 65878;

ProtocolMsgPtr ack(uint8_t type, uint32_t payloadLength, uint32_t address, int32_t result,
                   size_t groupOffset = 0, uint8_t group = 0) {
    ProtocolMsgPtr msg(newProtocolMsg(type, payloadLength));
    setMsgAddress(msg.get(), address);
    setMsgU32(msg.get(), 33, static_cast<uint32_t>(result));
    if (groupOffset)
        setMsgU8(msg.get(), groupOffset, group);
    return msg;
}

ProtocolMsgPtr deviceBindAck(uint32_t address, int32_t result,
                             uint32_t payloadLength = DEVICE_BIND_ACK_PAYLOAD) {
    ProtocolMsgPtr msg = ack(MSG_DEVICE_BIND_ACK, payloadLength, address, result);
    setMsgU8(msg.get(), 37, 2);   // speed code, for the driver
    setMsgU8(msg.get(), 38, 18);  // descriptors, for the driver
    if (payloadLength > 2)
        setMsgU8(msg.get(), 33 + payloadLength - 1, 0x77);  // the unread tail
    return msg;
}

ProtocolMsgPtr groupBindAck(uint8_t group, int32_t result, uint32_t payloadLength = 7) {
    return ack(MSG_GROUP_BIND_ACK, payloadLength, 0, result, 39, group);
}

ProtocolMsgPtr deviceUnbindAck(uint32_t address, int32_t result, uint32_t payloadLength = 4) {
    return ack(MSG_DEVICE_UNBIND_ACK, payloadLength, address, result);
}

ProtocolMsgPtr groupUnbindAck(uint8_t group, int32_t result, uint32_t payloadLength = 5) {
    return ack(MSG_GROUP_UNBIND_ACK, payloadLength, 0, result, 37, group);
}

class HubAcknowledgementsTest : public ::testing::Test {
protected:
    void SetUp() override { pumpPending(); }

    // Handles the messages queued so far and returns every id posted since
    // the last call.
    std::vector<int> posted() {
        pumpPending();
        std::vector<int> ids;
        for (const RecordedMessage& m : recorder.all())
            ids.push_back(m.id);
        recorder.clear();
        return ids;
    }

    FakeHubContext context;
    HubRequestLedger ledger;
    HubAcknowledgements acks{context, ledger};
    MessageRecorder recorder;
    LogCapture log;
};

TEST_F(HubAcknowledgementsTest, DeviceBindResultsBecomeBindCodes) {
    const struct {
        int32_t result;
        int postedId;
        int32_t error;
    } cases[] = {
        {1, EVT_DEVICE_BIND_ACK, 0},
        {-1, EVT_DEVICE_BIND_ACK, 1},
        {-6, EVT_USE_DEVICE_WHEN_AVAILABLE, 0},
        {-7, EVT_DEVICE_BIND_ACK, 6},
        {-8, EVT_DEVICE_BIND_ACK, 7},
        {-5, EVT_DEVICE_BIND_ACK, 4},
        {2, EVT_DEVICE_BIND_ACK, 4},
        {0, EVT_DEVICE_BIND_ACK, 4},
        {INT_MIN, EVT_DEVICE_BIND_ACK, 4},
    };
    uint32_t address = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ++address;
        ledger.noteDeviceBind(address);
        const ProtocolMsgPtr sent = deviceBindAck(address, c.result);
        const std::string bytes = msgText(sent.get());
        const size_t forwardedBefore = context.forwarded().size();
        acks.handleDeviceBindAck(deviceBindAck(address, c.result));
        pumpPending();
        ASSERT_EQ(recorder.all().size(), 1u);
        ASSERT_EQ(recorder.all()[0].id, c.postedId);
        if (c.postedId == EVT_DEVICE_BIND_ACK) {
            const auto bus = recorder.payloads<BindAckEvent>(EVT_DEVICE_BIND_ACK)[0];
            EXPECT_EQ(bus.address, address);
            EXPECT_EQ(bus.connectionId, 7);
            EXPECT_EQ(bus.error, c.error);
        } else {
            const auto later =
                recorder.payloads<QualifiedAddressPayload>(EVT_USE_DEVICE_WHEN_AVAILABLE)[0];
            EXPECT_EQ(later.address, address);
            EXPECT_EQ(later.connectionId, 7);
        }
        // Only a bound device goes on to the driver, as the hub sent it.
        const auto forwarded = context.forwarded();
        if (c.result == 1) {
            ASSERT_EQ(forwarded.size(), forwardedBefore + 1);
            EXPECT_EQ(forwarded.back(), bytes);
        } else {
            EXPECT_EQ(forwarded.size(), forwardedBefore);
        }
        recorder.clear();
    }
}

TEST_F(HubAcknowledgementsTest, GroupBindResultsBecomeBindCodes) {
    const struct {
        int32_t result;
        int postedId;
        int32_t error;
    } cases[] = {
        {1, EVT_GROUP_BIND_ACK, 0},
        {-1, EVT_GROUP_BIND_ACK, 1},
        {-6, EVT_USE_GROUP_WHEN_AVAILABLE, 0},
        {-7, EVT_GROUP_BIND_ACK, 6},
        {-8, EVT_GROUP_BIND_ACK, 4},  // no "group not owned" for a group
        {-5, EVT_GROUP_BIND_ACK, 4},
        {3, EVT_GROUP_BIND_ACK, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ledger.noteGroupBind(200);
        acks.handleGroupBindAck(groupBindAck(200, c.result));
        pumpPending();
        ASSERT_EQ(recorder.all().size(), 1u);
        ASSERT_EQ(recorder.all()[0].id, c.postedId);
        if (c.postedId == EVT_GROUP_BIND_ACK) {
            const auto bus = recorder.payloads<GroupBindAckEvent>(EVT_GROUP_BIND_ACK)[0];
            EXPECT_EQ(bus.group, 200u);
            EXPECT_EQ(bus.connectionId, 7);
            EXPECT_EQ(bus.error, c.error);
        } else {
            const auto later =
                recorder.payloads<QualifiedGroupPayload>(EVT_USE_GROUP_WHEN_AVAILABLE)[0];
            EXPECT_EQ(later.group, 200u);
            EXPECT_EQ(later.connectionId, 7);
        }
        recorder.clear();
    }
    EXPECT_TRUE(context.forwarded().empty());
}

TEST_F(HubAcknowledgementsTest, AcknowledgementsNobodyAskedForChangeNothing) {
    // Never asked.
    acks.handleDeviceBindAck(deviceBindAck(5, 1));
    acks.handleGroupBindAck(groupBindAck(2, 1));
    acks.handleDevicePasswordAck(ack(MSG_DEVICE_PASSWORD_ACK, 0, 5, 0));
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(context.forwarded().empty());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Device bind ack for device 5 on connection 7"));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Group bind ack for group 2 on connection 7"));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Device password ack for device 5 on connection 7"));

    // Asked about another device or group.
    ledger.noteDeviceBind(6);
    ledger.noteGroupBind(3);
    ledger.notePasswordSent(6);
    acks.handleDeviceBindAck(deviceBindAck(5, 1));
    acks.handleGroupBindAck(groupBindAck(2, 1));
    acks.handleDevicePasswordAck(ack(MSG_DEVICE_PASSWORD_ACK, 0, 5, 0));
    EXPECT_TRUE(posted().empty());

    // One answer per request: the second answer to one request is dropped.
    acks.handleDeviceBindAck(deviceBindAck(6, 1));
    acks.handleDeviceBindAck(deviceBindAck(6, 1));
    acks.handleGroupBindAck(groupBindAck(3, 1));
    acks.handleGroupBindAck(groupBindAck(3, 1));
    acks.handleDevicePasswordAck(ack(MSG_DEVICE_PASSWORD_ACK, 0, 6, 0));
    acks.handleDevicePasswordAck(ack(MSG_DEVICE_PASSWORD_ACK, 0, 6, 0));
    EXPECT_EQ(posted(),
              (std::vector<int>{EVT_DEVICE_BIND_ACK, EVT_GROUP_BIND_ACK, EVT_USE_DEVICE}));
    EXPECT_EQ(context.forwarded().size(), 1u);

    // Two requests, two answers.
    ledger.noteDeviceBind(8);
    ledger.noteDeviceBind(8);
    acks.handleDeviceBindAck(deviceBindAck(8, -1));
    acks.handleDeviceBindAck(deviceBindAck(8, -1));
    EXPECT_EQ(posted(), (std::vector<int>{EVT_DEVICE_BIND_ACK, EVT_DEVICE_BIND_ACK}));
}

TEST_F(HubAcknowledgementsTest, AnAcceptedPasswordStartsTheUseAgain) {
    ledger.notePasswordSent(0x01020304);
    acks.handleDevicePasswordAck(ack(MSG_DEVICE_PASSWORD_ACK, 0, 0x01020304, 0));
    pumpPending();
    const auto uses = recorder.payloads<QualifiedAddressPayload>(EVT_USE_DEVICE);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].address, 0x01020304u);
    EXPECT_EQ(uses[0].connectionId, 7);
}

TEST_F(HubAcknowledgementsTest, UnbindAcknowledgementsComeUnaskedAndGoToTheDriverFirst) {
    acks.handleDeviceUnbindAck(deviceUnbindAck(9, 2));
    acks.handleDeviceUnbindAck(deviceUnbindAck(10, 0));
    acks.handleGroupUnbindAck(groupUnbindAck(4, 2));
    pumpPending();
    const auto devices = recorder.payloads<UnbindAckEvent>(EVT_DEVICE_UNBIND_ACK);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].address, 9u);
    EXPECT_EQ(devices[0].connectionId, 7);
    EXPECT_EQ(devices[0].reason, 2);
    EXPECT_EQ(devices[1].address, 10u);
    EXPECT_EQ(devices[1].reason, 0);
    const auto groups = recorder.payloads<GroupUnbindAckEvent>(EVT_GROUP_UNBIND_ACK);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].group, 4u);
    EXPECT_EQ(groups[0].connectionId, 7);
    EXPECT_EQ(groups[0].reason, 2);
    // The driver detaches both devices; a group unbind is not the driver's.
    const auto forwarded = context.forwarded();
    ASSERT_EQ(forwarded.size(), 2u);
    EXPECT_EQ(forwarded[0], msgText(deviceUnbindAck(9, 2).get()));
    EXPECT_EQ(forwarded[1], msgText(deviceUnbindAck(10, 0).get()));
}

TEST_F(HubAcknowledgementsTest, FailedUnbindsShowTheFixedTextOnly) {
    acks.handleDeviceUnbindAck(deviceUnbindAck(9, -1));
    acks.handleGroupUnbindAck(groupUnbindAck(4, INT_MIN));
    pumpPending();
    const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].message, "There was an error unsharing this device");
    EXPECT_EQ(boxes[0].style, 516);
    EXPECT_EQ(boxes[1].message, "There was an error unsharing this group");
    EXPECT_EQ(boxes[1].style, 516);
    EXPECT_EQ(recorder.all().size(), 2u);
    EXPECT_TRUE(context.forwarded().empty());
}

TEST_F(HubAcknowledgementsTest, TooShortAcknowledgementsAreLoggedAndDropped) {
    ledger.noteDeviceBind(5);
    ledger.noteGroupBind(2);
    using Handler = std::function<void(ProtocolMsgPtr)>;
    const struct {
        const char* text;
        Handler handle;
        std::function<ProtocolMsgPtr(uint32_t)> make;
        uint32_t shortLength, okLength;
        int okId;
    } cases[] = {
        {"Device bind ack bad length",
         [&](ProtocolMsgPtr m) { acks.handleDeviceBindAck(std::move(m)); },
         [](uint32_t n) { return deviceBindAck(5, 1, n); }, 65877, 65878, EVT_DEVICE_BIND_ACK},
        {"Group bind ack bad length",
         [&](ProtocolMsgPtr m) { acks.handleGroupBindAck(std::move(m)); },
         [](uint32_t n) { return groupBindAck(2, 1, n); }, 6, 7, EVT_GROUP_BIND_ACK},
        {"Device unbind ack bad length",
         [&](ProtocolMsgPtr m) { acks.handleDeviceUnbindAck(std::move(m)); },
         [](uint32_t n) { return deviceUnbindAck(5, 0, n); }, 3, 4, EVT_DEVICE_UNBIND_ACK},
        {"Group unbind ack bad length",
         [&](ProtocolMsgPtr m) { acks.handleGroupUnbindAck(std::move(m)); },
         [](uint32_t n) { return groupUnbindAck(2, 0, n); }, 4, 5, EVT_GROUP_UNBIND_ACK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.handle(c.make(c.shortLength));
        c.handle(c.make(0));
        EXPECT_TRUE(posted().empty());
        EXPECT_TRUE(log.contains(wxLOG_Error, c.text));
        // A short answer does not use up the request it claims to answer.
        c.handle(c.make(c.okLength));
        EXPECT_EQ(posted(), std::vector<int>{c.okId});
    }
    // Nothing short ever reached the driver.
    const auto forwarded = context.forwarded();
    ASSERT_EQ(forwarded.size(), 2u);
    EXPECT_EQ(msgType(reinterpret_cast<const ProtocolMsg*>(forwarded[0].data())),
              MSG_DEVICE_BIND_ACK);
    EXPECT_EQ(forwarded[0].size(), 33u + 65878u);
}

}  // namespace
