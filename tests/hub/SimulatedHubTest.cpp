// The simulated hub answers as a hub does, so that the tests built on it
// (connections, model, device bridge, end to end) can rely on it.

#include <gtest/gtest.h>

#include "hub/GrowableBuffer.h"
#include "tests/hub/TlsFixture.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace hub_test;
using namespace simhub;

namespace {

class SimulatedHubTest : public TlsFixture {
protected:
    void SetUp() override {
        SimHubOptions options;
        options.tls = false;
        SimDevice device;
        device.address = 5;
        device.product = "Printer";
        options.devices = {device};
        SimGroup group;
        group.group = 2;
        options.groups = {group};
        options.sendTimeRequestAfterLogin = true;
        hub = startHub(options);
        transport = connectTo(*hub, false);
    }

    void send(uint8_t type, uint32_t address = 0) {
        ProtocolMsgPtr msg(newProtocolMsg(type, 0));
        setMsgAddress(msg.get(), address);
        ASSERT_TRUE(transport->sendMsg(msg.get(), frame));
        msg.release();
    }

    // The next message from the hub, which must be of the type.
    ProtocolMsgPtr expect(uint8_t type) {
        ProtocolMsgPtr msg = readMsgWithin(*transport);
        EXPECT_TRUE(msg);
        if (msg) {
            EXPECT_EQ(msgType(msg.get()), type);
        }
        return msg;
    }

    std::unique_ptr<SimulatedHub> hub;
    std::unique_ptr<TestTransport> transport;
    GrowableBuffer frame;
};

TEST_F(SimulatedHubTest, LogsInSendsItsRecordsAndAnswersRequests) {
    ProtocolMsgPtr reply = login(*transport);
    ASSERT_TRUE(reply);
    EXPECT_GT(msgPayloadLength(reply.get()), 801u);
    EXPECT_EQ(msgU8(reply.get(), login_reply::PROTOCOL_VERSION), 8);
    EXPECT_EQ(msgTextField(reply.get(), login_reply::SERVER_NAME, 128), "SimHub");
    EXPECT_EQ(msgU8(reply.get(), login_reply::SERVER_MAJOR), 4);
    ASSERT_TRUE(hub->waitForReceived(MSG_LOGIN, 1));
    EXPECT_EQ(hub->received(MSG_LOGIN).size(), 1u);

    send(MSG_LOGIN_COMPLETE);
    ProtocolMsgPtr group = expect(MSG_GROUP_INFO);
    EXPECT_EQ(msgU8(group.get(), 33), 2);
    ProtocolMsgPtr device = expect(MSG_DEVICE_INFO);
    EXPECT_EQ(msgU32(device.get(), 165), 5u);
    EXPECT_EQ(msgTextField(device.get(), 101, 64), "Printer");
    EXPECT_EQ(msgU8(device.get(), 170), 1);
    expect(MSG_TIME_REQUEST);

    send(MSG_PING);
    expect(MSG_PING_REPLY);

    send(MSG_DEVICE_BIND, 5);
    ProtocolMsgPtr ack = expect(MSG_DEVICE_BIND_ACK);
    EXPECT_EQ(msgPayloadLength(ack.get()), 65878u);
    EXPECT_EQ(msgI32(ack.get(), 33), 1);
    EXPECT_EQ(msgU8(expect(MSG_DEVICE_INFO).get(), 170), 3);
    send(MSG_DEVICE_UNBIND, 5);
    EXPECT_EQ(msgI32(expect(MSG_DEVICE_UNBIND_ACK).get(), 33), 0);
    EXPECT_EQ(msgU8(expect(MSG_DEVICE_INFO).get(), 170), 1);
    send(MSG_DEVICE_BIND, 99);  // no such device
    EXPECT_EQ(msgI32(expect(MSG_DEVICE_BIND_ACK).get(), 33), -1);

    send(MSG_GROUP_BIND, 2);
    EXPECT_EQ(msgU8(expect(MSG_GROUP_BIND_ACK).get(), 39), 2);
    expect(MSG_GROUP_INFO);
    send(MSG_GROUP_UNBIND, 2);
    EXPECT_EQ(msgU8(expect(MSG_GROUP_UNBIND_ACK).get(), 37), 2);
    expect(MSG_GROUP_INFO);

    ProtocolMsgPtr notice = buildServerNotice("Firmware update available");
    hub->sendToAll(notice.get());
    EXPECT_EQ(msgTextField(expect(MSG_SERVER_NOTICE).get(), 33, 64), "Firmware update available");
}

}  // namespace
