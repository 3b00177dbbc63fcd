// The hub's replies on their way to the kernel: which device's stream they
// reach, and that one device's stream cannot hold up another's.

#include "tests/support/LogCapture.h"
#include "tests/usb/DriverFixture.h"

using namespace usb_testing;
using testing_support::LogCapture;

class UsbipReplies : public DriverFixture {
protected:
    void SetUp() override { ASSERT_TRUE(startDriver()); }
};

TEST_F(UsbipReplies, RepliesCompleteTheirTransfers) {
    const auto end = attach(1201);
    ASSERT_TRUE(end);
    end->submit(transferCommand(1, 0x82, 512));
    expectRequest(MSG_BULK_INT_REQUEST);
    put(bulkAck(1, 1201, 64, pattern(64)));
    auto answer = expectAnswer(*end);
    EXPECT_EQ(answer.header.seqnum, 1u);
    EXPECT_EQ(answer.header.devid, 4u);
    EXPECT_EQ(answer.header.actualLength, 64u);
    EXPECT_EQ(answer.data, pattern(64));

    // A reply longer than the request: the kernel gets what it asked for,
    // and the stream stays in step.
    end->submit(controlCommand(2, 1, {0x80, 6, 0, 1, 0, 0, 18, 0}, 18));
    expectRequest(MSG_CONTROL_REQUEST);
    put(controlAck(2, 1201, 0, 64, pattern(64)));
    answer = expectAnswer(*end);
    EXPECT_EQ(answer.header.actualLength, 18u);
    const auto sent = pattern(64);
    EXPECT_EQ(answer.data, std::vector<uint8_t>(sent.begin(), sent.begin() + 18));

    end->submit(controlCommand(3, 0, {0x02, 1, 0, 0, 0x82, 0, 0, 0}, 0));
    expectRequest(MSG_CLEAR_HALT);
    put(clearHaltAck(3, 1201, 0));
    answer = expectAnswer(*end);
    EXPECT_EQ(answer.header.seqnum, 3u);
    EXPECT_EQ(answer.header.status, 0);
}

TEST_F(UsbipReplies, TheSameSeqnumOnTwoDevicesReachesEachItsOwn) {
    // A high-speed and a SuperSpeed device: the kernel numbers their
    // commands on separate controllers, so numbers meet.
    const auto high = attach(1, 1, 2);
    const auto super = attach(2, 1, 3);
    ASSERT_TRUE(high && super);
    high->submit(transferCommand(500, 0x82, 100));
    super->submit(transferCommand(500, 0x82, 100));
    expectRequest(MSG_BULK_INT_REQUEST);
    expectRequest(MSG_BULK_INT_REQUEST);
    put(bulkAck(500, 2, 3, {0x22, 0x22, 0x22}));
    put(bulkAck(500, 1, 1, {0x11}));
    EXPECT_EQ(expectAnswer(*high).data, std::vector<uint8_t>{0x11});
    EXPECT_EQ(expectAnswer(*super).data, (std::vector<uint8_t>{0x22, 0x22, 0x22}));
}

TEST_F(UsbipReplies, AReplyOfTheWrongTypeLeavesTheTransferWaiting) {
    LogCapture log;
    const auto end = attach(1201);
    ASSERT_TRUE(end);
    end->submit(transferCommand(7, 0x82, 16));
    expectRequest(MSG_BULK_INT_REQUEST);
    put(controlAck(7, 1201, 0, 4, pattern(4)));
    put(bareMessage(MSG_DRIVER_REPLY_24, 7, 1201));
    put(bareMessage(MSG_DRIVER_REPLY_24, 99, 1201));  // no record: dropped quietly
    put(bulkAck(7, 1201, 2, {5, 6}));
    const auto answer = expectAnswer(*end);
    EXPECT_EQ(answer.header.seqnum, 7u);
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{5, 6}));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Unexpected msg->type 17 response to usbip request"));
    // Only the reply that found a record is reported.
    size_t reported24 = 0;
    for (const auto& record : log.records())
        reported24 += record.text.Contains("Unexpected msg->type 24") ? 1 : 0;
    EXPECT_EQ(reported24, 1u);
}

TEST_F(UsbipReplies, LateRepliesNeverReachAnotherDevice) {
    const auto old = attach(1);
    ASSERT_TRUE(old);
    old->submit(transferCommand(5, 0x82, 64));
    expectRequest(MSG_BULK_INT_REQUEST);
    put(unbindAck(1));
    ASSERT_TRUE(old->waitForEnd());
    // The next device likely gets the old socket's number.
    const auto next = attach(2);
    ASSERT_TRUE(next);
    next->submit(transferCommand(6, 0x82, 64));
    expectRequest(MSG_BULK_INT_REQUEST);
    put(bulkAck(5, 1, 64, pattern(64)));     // the old device's, late
    put(bulkAck(5, 2, 64, pattern(64)), 2);  // device 2 of another connection
    put(bulkAck(6, 2, 1, {0x42}));
    const auto answer = expectAnswer(*next);
    EXPECT_EQ(answer.header.seqnum, 6u);
    EXPECT_EQ(answer.data, std::vector<uint8_t>{0x42});
}

TEST_F(UsbipReplies, AStuckDeviceHoldsUpNobodyElse) {
    const auto stuck = attach(1);
    const auto live = attach(2);
    ASSERT_TRUE(stuck && live);
    // Far more than a socket holds: the stuck device's writer blocks.
    const uint32_t transfers = 48;
    const uint32_t size = 64 * 1024;
    for (uint32_t i = 0; i < transfers; ++i) {
        stuck->submit(transferCommand(100 + i, 0x82, size));
        expectRequest(MSG_BULK_INT_REQUEST);
    }
    for (uint32_t i = 0; i < transfers; ++i)
        put(bulkAck(100 + i, 1, static_cast<int32_t>(size), pattern(size, i)));
    live->submit(transferCommand(1, 0x83, 8));
    expectRequest(MSG_BULK_INT_REQUEST);
    put(bulkAck(1, 2, 4, {1, 2, 3, 4}));
    EXPECT_EQ(expectAnswer(*live).data, (std::vector<uint8_t>{1, 2, 3, 4}));
    // Once read, every answer of the stuck device is there, whole and in order.
    for (uint32_t i = 0; i < transfers; ++i) {
        const auto answer = expectAnswer(*stuck);
        ASSERT_EQ(answer.header.seqnum, 100 + i);
        ASSERT_EQ(answer.data, pattern(size, i));
    }
}
