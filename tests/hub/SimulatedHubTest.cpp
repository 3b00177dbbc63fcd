// The simulated hub answers as a hub does, so that the tests built on it
// (connections, model, device bridge, end to end) can rely on it.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "hub/GrowableBuffer.h"
#include "hub/HubRequestBuilder.h"
#include "tests/hub/TlsFixture.h"
#include "tests/support/simhub/SimHubFraming.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace hub_test;
using namespace simhub;

namespace {

// Each test starts with a plain-TCP hub that has device 5, password-locked device 6 with fixed
// bind and unbind results, and group 2, and a transport already connected to it.
class SimulatedHubTest : public TlsFixture {
protected:
    void SetUp() override {
        SimHubOptions options;
        options.tls = false;
        SimDevice device;
        device.address = 5;
        device.product = "Printer";
        SimDevice locked;
        locked.address = 6;
        locked.password = "secret";
        locked.bindResult = -8;  // once the password is accepted
        locked.unbindResult = -1;
        options.devices = {device, locked};
        SimGroup group;
        group.group = 2;
        options.groups = {group};
        // Makes a time request the last message after the records that login completion sends,
        // which the tests expect before their first ping.
        options.sendTimeRequestAfterLogin = true;
        hub = startHub(options);
        transport = connectTo(*hub, false);
    }

    // Sends a header-only message (no payload) to the given address, reusing one frame buffer.
    void send(uint8_t type, uint32_t address = 0) {
        ProtocolMsgPtr msg(newProtocolMsg(type, 0));
        setMsgAddress(msg.get(), address);
        ASSERT_TRUE(transport->sendMsg(std::move(msg), frame));
    }

    // The next message from the hub, which must be of the type.
    ProtocolMsgPtr expect(uint8_t type) {
        // A missing message only records a failure and is returned null, so the test carries on.
        ProtocolMsgPtr msg = readMsgWithin(*transport);
        EXPECT_TRUE(msg);
        if (msg) {
            EXPECT_EQ(msgType(msg.get()), type);
        }
        return msg;
    }

    // The next message must be the answer to a ping: nothing came before it.
    void expectNothingElse() {
        // The hub answers in order, so any message queued before the ping reply fails the type
        // check in expect.
        send(MSG_PING);
        expect(MSG_PING_REPLY);
    }

    std::unique_ptr<SimulatedHub> hub;
    std::unique_ptr<TestTransport> transport;
    GrowableBuffer frame;
};

TEST_F(SimulatedHubTest, LogsInSendsItsRecordsAndAnswersRequests) {
    ProtocolMsgPtr reply = login(*transport);
    ASSERT_TRUE(reply);
    // The login reply must carry more than 801 payload bytes along with the fields checked below.
    EXPECT_GT(msgPayloadLength(reply.get()), 801u);
    EXPECT_EQ(msgU8(reply.get(), login_reply::PROTOCOL_VERSION), 8);
    EXPECT_EQ(msgTextField(reply.get(), login_reply::SERVER_NAME, 128), "SimHub");
    EXPECT_EQ(msgU8(reply.get(), login_reply::SERVER_MAJOR), 4);
    // The hub keeps every message it received; this waits until it has seen exactly one login.
    ASSERT_TRUE(hub->waitForReceived(MSG_LOGIN, 1));
    EXPECT_EQ(hub->received(MSG_LOGIN).size(), 1u);

    send(MSG_LOGIN_COMPLETE);
    // After login completion the hub sends the group record, one device record per configured
    // device (here two), then the time request.
    ProtocolMsgPtr group = expect(MSG_GROUP_INFO);
    EXPECT_EQ(msgU8(group.get(), 33), 2);
    ProtocolMsgPtr device = expect(MSG_DEVICE_INFO);
    EXPECT_EQ(msgU32(device.get(), 165), 5u);
    EXPECT_EQ(msgTextField(device.get(), 101, 64), "Printer");
    EXPECT_EQ(msgU8(device.get(), 170), 1);
    expect(MSG_DEVICE_INFO);
    expect(MSG_TIME_REQUEST);

    send(MSG_PING);
    expect(MSG_PING_REPLY);

    // Binding device 5 gives result 1 and a record whose byte at 170 goes from 1 to 3; unbinding
    // gives 0 and a record back at 1 with the client name cleared.
    send(MSG_DEVICE_BIND, 5);
    ProtocolMsgPtr ack = expect(MSG_DEVICE_BIND_ACK);
    EXPECT_EQ(msgPayloadLength(ack.get()), 65878u);
    EXPECT_EQ(msgI32(ack.get(), 33), 1);
    ProtocolMsgPtr bound = expect(MSG_DEVICE_INFO);
    EXPECT_EQ(msgU8(bound.get(), 170), 3);
    // Held by the connection whose id the login reply gave, and by the
    // client id the login named.
    EXPECT_EQ(std::memcmp(msgBytes(bound.get()) + 171, hub->options().uuid.data(), 16), 0);
    EXPECT_EQ(msgTextField(bound.get(), 260, 64), "test-client");
    send(MSG_DEVICE_UNBIND, 5);
    EXPECT_EQ(msgI32(expect(MSG_DEVICE_UNBIND_ACK).get(), 33), 0);
    ProtocolMsgPtr released = expect(MSG_DEVICE_INFO);
    EXPECT_EQ(msgU8(released.get(), 170), 1);
    EXPECT_EQ(msgTextField(released.get(), 260, 64), "");
    // An unknown address is refused with -1 and no record, since the next message read must be the
    // group bind ack.
    send(MSG_DEVICE_BIND, 99);  // no such device
    EXPECT_EQ(msgI32(expect(MSG_DEVICE_BIND_ACK).get(), 33), -1);

    // The group record that follows each bind or unbind shows the binding client's name or an
    // empty one.
    send(MSG_GROUP_BIND, 2);
    EXPECT_EQ(msgU8(expect(MSG_GROUP_BIND_ACK).get(), 39), 2);
    EXPECT_EQ(msgTextField(expect(MSG_GROUP_INFO).get(), 185, 64), "test-client");
    send(MSG_GROUP_UNBIND, 2);
    EXPECT_EQ(msgU8(expect(MSG_GROUP_UNBIND_ACK).get(), 37), 2);
    EXPECT_EQ(msgTextField(expect(MSG_GROUP_INFO).get(), 185, 64), "");

    // sendToAll reaches every client connected to the hub, this one included.
    ProtocolMsgPtr notice = buildServerNotice("Firmware update available");
    hub->sendToAll(notice.get());
    EXPECT_EQ(msgTextField(expect(MSG_SERVER_NOTICE).get(), 33, 64), "Firmware update available");
}

TEST_F(SimulatedHubTest, AsksForAPasswordAndGivesEveryResultItIsSetTo) {
    ASSERT_TRUE(login(*transport));
    send(MSG_LOGIN_COMPLETE);
    expect(MSG_GROUP_INFO);
    expect(MSG_DEVICE_INFO);
    expect(MSG_DEVICE_INFO);
    expect(MSG_TIME_REQUEST);

    // Device 6 first answers -7; a wrong password gets no answer at all, which the ping shows, and
    // the right one is acked with the device's address.
    send(MSG_DEVICE_BIND, 6);
    EXPECT_EQ(msgI32(expect(MSG_DEVICE_BIND_ACK).get(), 33), -7);  // password needed
    ASSERT_TRUE(transport->sendMsg(makeDevicePasswordMsg(6, "guess"), frame));
    expectNothingElse();
    ASSERT_TRUE(transport->sendMsg(makeDevicePasswordMsg(6, "secret"), frame));
    EXPECT_EQ(msgAddress(expect(MSG_DEVICE_PASSWORD_ACK).get()), 6u);

    // Once the password is accepted, bind and unbind give the results set in SetUp, -8 and -1.
    send(MSG_DEVICE_BIND, 6);
    EXPECT_EQ(msgI32(expect(MSG_DEVICE_BIND_ACK).get(), 33), -8);
    send(MSG_DEVICE_UNBIND, 6);
    EXPECT_EQ(msgI32(expect(MSG_DEVICE_UNBIND_ACK).get(), 33), -1);
    expectNothingElse();  // no record after a failed bind or unbind
}

TEST_F(SimulatedHubTest, TellsItsClientsOfChangesOnItsSide) {
    ASSERT_TRUE(login(*transport));
    SimDevice added;
    added.address = 40;
    added.group = 2;
    // Adding a device at runtime sends its record at once; updating it sends a new record with the
    // nickname.
    hub->updateDevice(added);
    EXPECT_EQ(msgU32(expect(MSG_DEVICE_INFO).get(), 165), 40u);
    added.nickname = "Scanner";
    hub->updateDevice(added);
    EXPECT_EQ(msgTextField(expect(MSG_DEVICE_INFO).get(), 191, 64), "Scanner");
    // Handing the device to another client sends an unbind ack with result 2, then a record
    // carrying that client's id, address, name and host name.
    hub->giveDeviceToAnotherClient(40);
    ProtocolMsgPtr kicked = expect(MSG_DEVICE_UNBIND_ACK);
    EXPECT_EQ(msgAddress(kicked.get()), 40u);
    EXPECT_EQ(msgI32(kicked.get(), 33), 2);
    ProtocolMsgPtr taken = expect(MSG_DEVICE_INFO);
    EXPECT_EQ(msgU8(taken.get(), 170), 3);
    EXPECT_EQ(std::memcmp(msgBytes(taken.get()) + 171, OTHER_CLIENT_UUID.data(), 16), 0);
    EXPECT_EQ(std::memcmp(msgBytes(taken.get()) + 187, OTHER_CLIENT_IP.data(), 4), 0);
    EXPECT_EQ(msgTextField(taken.get(), 260, 64), OTHER_CLIENT_ID);
    EXPECT_EQ(msgTextField(taken.get(), 468, 64), OTHER_CLIENT_HOSTNAME);
    // While the other client holds it, binds are refused as in use elsewhere.
    send(MSG_DEVICE_BIND, 40);
    EXPECT_EQ(msgI32(expect(MSG_DEVICE_BIND_ACK).get(), 33), -6);
    expectNothingElse();
    // Removing a device sends a record with state 0 and leaves only the two devices from SetUp.
    hub->removeDevice(40);
    ProtocolMsgPtr gone = expect(MSG_DEVICE_INFO);
    EXPECT_EQ(msgU32(gone.get(), 165), 40u);
    EXPECT_EQ(msgU8(gone.get(), 170), 0);
    EXPECT_EQ(hub->currentDevices().size(), 2u);

    // Group changes follow the same pattern as devices: unbind ack 2, a record naming the other
    // client, refusal with -6, and state 0 on removal.
    hub->giveGroupToAnotherClient(2);
    EXPECT_EQ(msgI32(expect(MSG_GROUP_UNBIND_ACK).get(), 33), 2);
    ProtocolMsgPtr group = expect(MSG_GROUP_INFO);
    EXPECT_EQ(msgU8(group.get(), 34), 3);
    EXPECT_EQ(std::memcmp(msgBytes(group.get()) + 35, OTHER_CLIENT_UUID.data(), 16), 0);
    EXPECT_EQ(std::memcmp(msgBytes(group.get()) + 51, OTHER_CLIENT_IP.data(), 4), 0);
    EXPECT_EQ(msgTextField(group.get(), 71, 64), OTHER_CLIENT_HOSTNAME);
    EXPECT_EQ(msgTextField(group.get(), 185, 64), OTHER_CLIENT_ID);
    send(MSG_GROUP_BIND, 2);
    EXPECT_EQ(msgI32(expect(MSG_GROUP_BIND_ACK).get(), 33), -6);
    expectNothingElse();
    hub->removeGroup(2);
    EXPECT_EQ(msgU8(expect(MSG_GROUP_INFO).get(), 34), 0);
    EXPECT_TRUE(hub->currentGroups().empty());
}

TEST_F(SimulatedHubTest, TakesInBindsItIsSetNotToAnswerAndAnswersNothing) {
    ASSERT_TRUE(login(*transport));
    SimDevice hanging;
    hanging.address = 41;
    // With answersBinds false the hub counts each bind but sends no ack and no record, as the ping
    // then shows.
    hanging.answersBinds = false;
    hub->updateDevice(hanging);
    expect(MSG_DEVICE_INFO);
    SimGroup group;
    group.group = 3;
    group.answersBinds = false;
    hub->updateGroup(group);
    expect(MSG_GROUP_INFO);

    send(MSG_DEVICE_BIND, 41);
    send(MSG_GROUP_BIND, 3);
    expectNothingElse();
    EXPECT_EQ(hub->receivedCount(MSG_DEVICE_BIND), 1u);
    EXPECT_EQ(hub->receivedCount(MSG_GROUP_BIND), 1u);
    // Releases are answered as ever.
    send(MSG_GROUP_UNBIND, 3);
    EXPECT_EQ(msgI32(expect(MSG_GROUP_UNBIND_ACK).get(), 33), 0);
    expect(MSG_GROUP_INFO);
}

}  // namespace

// Replaces the fixture's hub and transport with one whose device answers each bind with a payload
// of over 64 KiB, none of it compressed.
TEST_F(SimulatedHubTest, HoldsBackAnswersItsClientHasNotReadAndAnswersThemAllInTheEnd) {
    SimHubOptions options;
    options.tls = false;
    options.compressAbove = UINT32_MAX;  // each bind answered with some 64 KiB
    SimDevice device;
    device.address = 5;
    options.devices = {device};
    hub = startHub(options);
    transport = connectTo(*hub, false);
    ASSERT_TRUE(login(*transport));
    // All the requests arrive in one piece, before the client reads
    // anything: a hub that answered them all at once would hold every
    // answer at the same time.
    constexpr int kBinds = 64;
    std::string requests;
    for (int i = 0; i < kBinds; ++i) {
        ProtocolMsgPtr msg(newProtocolMsg(MSG_DEVICE_BIND, 0));
        setMsgAddress(msg.get(), 5);
        // All 64 requests are framed into one string and written with a single send, so the hub
        // has every request before the client reads any reply.
        requests += frameMessage(msg.get(), UINT32_MAX);
    }
    // MSG_NOSIGNAL turns a closed socket into a failed send instead of a SIGPIPE.
    ASSERT_EQ(::send(transport->ioDescriptor(), requests.data(), requests.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(requests.size()));
    int acks = 0;
    // Device records interleave with the acks and are skipped; only acks are counted, and a
    // missing message ends the test with how many came.
    while (acks < kBinds) {
        ProtocolMsgPtr msg = readMsgWithin(*transport);
        ASSERT_TRUE(msg) << "after " << acks << " answers";
        if (msgType(msg.get()) == MSG_DEVICE_BIND_ACK) {
            EXPECT_GT(msgPayloadLength(msg.get()), 65536u);
            ++acks;
        }
    }
    // The hub must never have queued half of all answers at once: 64 times 65536 over 2 is 2 MiB.
    EXPECT_LT(hub->largestBacklog(), size_t{kBinds} * 65536 / 2);
}
