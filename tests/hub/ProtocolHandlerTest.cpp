// The protocol handler behind a connection whose other end the test plays:
// which hub messages reach the client driver, and how, and what becomes of
// the others.

#include <gtest/gtest.h>

#include <vector>

#include "hub/GrowableBuffer.h"
#include "hub/IsoAckCompact.h"
#include "tests/hub/ConnectionFixture.h"
#include "tests/support/LogCapture.h"

using namespace hub_test;
using namespace testing_support;

namespace {

class ProtocolHandlerTest : public ConnectionFixture {
protected:
    ProtocolHandlerTest() {
        // No keep-alive cycle ends during a test.
        app.configWriteInt("/Transport/KeepAlivePeriod", 600, false);
        auto pair = transportPair(&app);
        hubSide = std::move(pair.second);
        adopt(std::move(pair.first), 1);
    }

    // Sends a message as the hub.
    void send(ProtocolMsgPtr msg) { ASSERT_TRUE(hubSide->sendMsg(std::move(msg), frame)); }

    static ProtocolMsgPtr message(uint8_t type, uint64_t tag) {
        ProtocolMsgPtr msg =
            makeMsg(type, PROTOCOL_HEADER_SIZE + 8, false, static_cast<uint32_t>(tag));
        setMsgTag(msg.get(), tag);
        return msg;
    }

    std::unique_ptr<TestTransport> hubSide;
    GrowableBuffer frame;
};

TEST_F(ProtocolHandlerTest, DriverRepliesReachTheDriverUnchangedAndInOrder) {
    const std::vector<uint8_t> forwarded = {
        MSG_CONTROL_ACK,     MSG_BULK_INT_ACK,    MSG_DRIVER_REPLY_24,     MSG_DRIVER_REPLY_26,
        MSG_CLEAR_HALT_ACK,  MSG_DRIVER_REPLY_32, MSG_CANCEL_ENDPOINT_ACK, MSG_DRIVER_REPLY_35,
        MSG_DRIVER_REPLY_37, MSG_ISO_ACK,         MSG_DRIVER_REPLY_62};
    LogCapture log;
    std::vector<std::string> sent;
    for (size_t i = 0; i < forwarded.size(); ++i) {
        ProtocolMsgPtr msg = message(forwarded[i], i);
        sent.push_back(msgText(msg.get()));
        send(std::move(msg));
        // A type without a handler in between stops nothing.
        if (i == 3)
            send(message(3, 99));
    }
    ASSERT_TRUE(driver.waitFor(forwarded.size()));
    const auto handed = driver.handed();
    ASSERT_EQ(handed.size(), forwarded.size());
    for (size_t i = 0; i < handed.size(); ++i) {
        EXPECT_EQ(handed[i].bytes, sent[i]) << i;
        EXPECT_EQ(handed[i].connectionId, 1) << i;
    }
    EXPECT_TRUE(log.contains(wxLOG_Error, "(RProtocolHandler) no handler function for msg 3"))
        << log.text();
}

TEST_F(ProtocolHandlerTest, RepliesHandledOnEitherThreadReachTheDriverInArrivalOrder) {
    // Compact isochronous acknowledgements are re-laid on the receive
    // thread; plain replies may go straight from the reader. Alternating,
    // neither may overtake the other.
    std::vector<uint64_t> sent;
    for (uint64_t i = 0; i < 200; ++i) {
        if (i % 2 == 0) {
            ProtocolMsgPtr compact(newProtocolMsg(MSG_ISO_ACK_COMPACT, 12 + 12 + 8));
            setMsgTag(compact.get(), i);
            setMsgU32(compact.get(), 33, 8);
            setMsgU32(compact.get(), 45, 1);
            setMsgU32(compact.get(), 49, 8);
            send(std::move(compact));
        } else {
            send(message(MSG_BULK_INT_ACK, i));
        }
        sent.push_back(i);
    }
    ASSERT_TRUE(driver.waitFor(sent.size()));
    const auto handed = driver.handed();
    ASSERT_EQ(handed.size(), sent.size());
    for (size_t i = 0; i < handed.size(); ++i) {
        const auto* msg = reinterpret_cast<const ProtocolMsg*>(handed[i].bytes.data());
        ASSERT_EQ(msgTag(msg), sent[i]) << i;
    }
}

TEST_F(ProtocolHandlerTest, ReplyWithoutADriverIsFreedWithoutAWord) {
    driverSlot = nullptr;
    LogCapture log;
    send(message(MSG_CONTROL_ACK, 1));
    // Handled strictly in order: once the unknown type is reported, the
    // reply before it has been dealt with.
    send(message(3, 2));
    ASSERT_TRUE(pumpUntil([&] { return log.contains("no handler function for msg 3"); }));
    driverSlot = &driver;
    send(message(MSG_CONTROL_ACK, 3));
    ASSERT_TRUE(driver.waitFor(1));
    EXPECT_EQ(msgTag(reinterpret_cast<const ProtocolMsg*>(driver.handed()[0].bytes.data())), 3u);
    for (const LogCapture::Record& record : log.records()) {
        if (record.level <= wxLOG_Warning) {
            EXPECT_TRUE(record.text.Contains("msg 3")) << record.text;
        }
    }
}

TEST_F(ProtocolHandlerTest, CompactIsoAcknowledgementReachesTheDriverAsAnIsoAck) {
    // Two packets, the second short: 64 + 10 bytes, packed.
    ProtocolMsgPtr good(newProtocolMsg(MSG_ISO_ACK_COMPACT, 12 + 24 + 74));
    setMsgTag(good.get(), 7);
    setMsgAddress(good.get(), 0x1234);
    setMsgU32(good.get(), 33, 74);
    setMsgU32(good.get(), 45, 64);
    setMsgU32(good.get(), 49, 64);
    setMsgU32(good.get(), 57, 64);
    setMsgU32(good.get(), 61, 10);
    for (size_t i = 0; i < 74; ++i)
        setMsgU8(good.get(), 69 + i, static_cast<uint8_t>(i));
    std::string expected = msgText(good.get());
    expected[0] = static_cast<char>(MSG_ISO_ACK);
    send(std::move(good));

    // The same with a received length above its request.
    ProtocolMsgPtr bad(newProtocolMsg(MSG_ISO_ACK_COMPACT, 12 + 12 + 65));
    setMsgTag(bad.get(), 8);
    setMsgAddress(bad.get(), 0x1234);
    setMsgU32(bad.get(), 33, 65);
    setMsgU32(bad.get(), 45, 64);
    setMsgU32(bad.get(), 49, 65);
    send(std::move(bad));

    ASSERT_TRUE(driver.waitFor(2));
    const auto handed = driver.handed();
    EXPECT_EQ(handed[0].bytes, expected);
    const auto* error = reinterpret_cast<const ProtocolMsg*>(handed[1].bytes.data());
    EXPECT_EQ(msgType(error), MSG_ISO_ACK);
    EXPECT_EQ(msgTag(error), 8u);
    EXPECT_EQ(msgAddress(error), 0x1234u);
    EXPECT_EQ(msgPayloadLength(error), 12u);
    EXPECT_EQ(msgI32(error, 33), ISO_ACK_MALFORMED_STATUS);
}

}  // namespace
