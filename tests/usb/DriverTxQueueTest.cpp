// The driver's down-going queue and the claim that lets a thread do its work
// itself: granted only with nothing queued and nobody working, and while it
// is held the transmit thread takes nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "usb/DriverTxQueue.h"

namespace {

ProtocolMsgPtr reply(uint64_t tag) {
    ProtocolMsgPtr msg = newProtocolMsg(MSG_BULK_INT_ACK, 4);
    setMsgTag(msg.get(), tag);
    return msg;
}

TEST(DriverTxQueueTest, TheClaimIsRefusedWhileAnythingIsQueued) {
    DriverTxQueue queue;
    queue.driverTxPut(reply(1), 1);
    EXPECT_FALSE(queue.claimIdle());
    const DriverTxEntry first = queue.driverTxBlockingTake();
    EXPECT_EQ(msgTag(first.msg.get()), 1u);
    // The transmit thread works on it until its next take.
    EXPECT_FALSE(queue.claimIdle());
    queue.putNotice(DriverTxEntry::Kind::Stop, 0);
    const DriverTxEntry stop = queue.driverTxBlockingTake();
    EXPECT_EQ(stop.kind, DriverTxEntry::Kind::Stop);
}

TEST(DriverTxQueueTest, TheTransmitThreadWaitsForTheClaimToBeReleased) {
    DriverTxQueue queue;
    ASSERT_TRUE(queue.claimIdle());
    EXPECT_FALSE(queue.claimIdle());
    std::atomic<bool> released{false};
    auto taken = std::async(std::launch::async, [&] {
        DriverTxEntry entry = queue.driverTxBlockingTake();
        // Taken only once the claim's holder is done.
        EXPECT_TRUE(released.load());
        return msgTag(entry.msg.get());
    });
    // Queued behind the claimed work, as it must be.
    queue.driverTxPut(reply(5), 1);
    EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    released = true;
    queue.releaseClaim();
    EXPECT_EQ(taken.get(), 5u);
}

}  // namespace
