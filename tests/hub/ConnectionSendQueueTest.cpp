// The way out to a hub that stops reading: what the client queues for it is
// held to the send queue's bounds in bytes. A device's traffic waits for
// room, the main thread's messages never wait, and the hub is dropped once
// nothing has gone out for the keep-alive limit, which also lets every
// waiting sender go.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/hub/ConnectionFixture.h"
#include "tests/hub/HubTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace hub_test;
using namespace simhub;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using ConnectionSendQueue = ConnectionFixture;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(ConnectionSendQueue, AHubThatStopsReadingHoldsDevicesBackAndIsDropped) {
    // The fixture's keep-alive: a ping every second, dropped after 3 s of
    // silence or of taking in nothing.
    SimHubOptions options = hubOptions();
    options.fault = SimHubFault::StopReadingAfterLogin;
    auto hub = startHub(options);
    LogCapture log;
    Connection& connection = connectTo(*hub, 1);
    ASSERT_TRUE(waitForState(1, 1));
    const auto loggedIn = std::chrono::steady_clock::now();

    // Transfers that do not compress, as a device's data mostly does not.
    // Either sender stops at what the queue and the sockets on both sides
    // can hold, should the queue fail to bound it.
    constexpr uint32_t kTransfer = 64 * 1024;
    constexpr uint64_t kSocketsHold = 32u << 20;
    std::atomic<uint64_t> deviceBytes{0};
    std::atomic<bool> deviceDone{false};
    std::thread device([&] {
        while (connection.getState() != 5 &&
               deviceBytes < Connection::kDeviceTrafficQueueBytes + kSocketsHold) {
            connection.sendOrQueueMsg(makeMsg(MSG_BULK_INT_REQUEST, kTransfer, false));
            deviceBytes += kTransfer;
        }
        deviceDone = true;
    });

    // The main thread queues alongside and is never held up, however full
    // the queue; meanwhile it takes the close request off the bus.
    // Dropped within the limit and two keep-alive periods (the stall is
    // seen at the keep-alive's looks), with time to spare for a slow build.
    constexpr auto kDropBound = 3s + 2 * 1s + 10s;
    uint64_t mainBytes = 0;
    auto longest = std::chrono::steady_clock::duration::zero();
    const bool ended = pumpUntil(
        [&] {
            if (mainBytes < Connection::kSendQueueBytes + kSocketsHold) {
                const auto before = std::chrono::steady_clock::now();
                connection.queueMsg(makeMsg(MSG_BULK_INT_REQUEST, kTransfer, false));
                longest = std::max(longest, std::chrono::steady_clock::now() - before);
                mainBytes += kTransfer;
            }
            return deviceDone && connection.getState() == 5;
        },
        kDropBound);
    const auto endedAfter = std::chrono::steady_clock::now() - loggedIn;
    // A hub that was not dropped is closed here, which lets a held device go.
    if (!ended)
        closeAndWait(1);
    device.join();
    EXPECT_LT(longest, 1s);
    // The device was held at its bound in the queue.
    EXPECT_LT(deviceBytes.load(), Connection::kDeviceTrafficQueueBytes + kSocketsHold);
    ASSERT_TRUE(ended) << log.text();
    EXPECT_LT(endedAfter, kDropBound);
    EXPECT_EQ(occurrences(log.text(), "Hub stopped reading, shutting down connection 1..."), 1u)
        << log.text();
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Connection 1: the hub reads too little"))
        << log.text();
}

}  // namespace
