// The way out to a hub that stops reading: what the client queues for it is
// held to the send queue's bounds in bytes. A device's traffic waits for
// room, the main thread's messages never wait, and the hub is dropped once
// nothing has gone out for the keep-alive limit, which also lets every
// waiting sender go. But not while the client itself holds the hub's writes
// back: a hub that cannot write may stop reading until it can.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/Bus.h"
#include "core/BusQueue.h"
#include "core/HubMemory.h"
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

// What the client holds back, two ways: every byte of the shared message
// pool taken (by other hubs), or the bus full (a window behind). The hub's
// texts of 600 KiB then wait to be read, its writes block, and like a hub
// with bounded buffers it reads nothing until they go: what the client
// sends it waits. Judged by that alone, it was dropped as a hub that
// stopped reading within the limit and two keep-alive periods.
TEST_F(ConnectionSendQueue, AHubWhoseWritesTheClientHoldsBackIsNotDroppedForNotReading) {
    enum class Holder { MessagePool, Bus };
    struct Case {
        const char* what;
        Holder holder;
    };
    const Case cases[] = {
        {"the message pool taken", Holder::MessagePool},
        {"the bus full", Holder::Bus},
    };
    constexpr uint32_t kText = 600 * 1024;
    constexpr uint32_t kMessage = 64 * 1024;
    constexpr uint64_t kSent = 12u << 20;
    // As above: where the old judgement dropped the hub, with time to spare.
    constexpr auto kDropBound = 3s + 2 * 1s + 10s;
    uint16_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        SimHubOptions options = hubOptions();
        options.serial = "SIM-HELD-" + std::to_string(id);
        options.serverMessages = {60, kText};
        options.compressAbove = UINT32_MAX;
        options.holdStream = true;
        auto hub = startHub(options);
        Connection& connection = connectTo(*hub, id);
        ASSERT_TRUE(waitForState(id, 1));
        LogCapture log;

        hub_memory::Pool& pool = hub_memory::messages();
        size_t taken = 0;
        if (c.holder == Holder::MessagePool) {
            for (size_t piece = hub_memory::kSmallMessageBytes; piece > 0; piece /= 2) {
                while (pool.take(piece, [] { return true; }))
                    taken += piece;
            }
        } else {
            while (busQueue().size() < busQueue().capacity())
                postMessage(EVT_SHOW_ABOUT);
        }
        hub->releaseStream();
        uint64_t sent = 0;
        while (sent < kSent) {
            connection.queueMsg(makeMsg(MSG_DRIVER_NOOP, kMessage, false));
            sent += kMessage;
        }
        const bool dropped = waitUntil(
            [&] {
                return log.contains("Hub stopped reading") || log.contains("keepalive timeout") ||
                       connection.getState() == 5;
            },
            kDropBound);
        EXPECT_FALSE(dropped) << log.text();
        // Not vacuous: the hub took in only part of it meanwhile.
        EXPECT_LT(hub->receivedCount(MSG_DRIVER_NOOP) * kMessage, kSent);

        // Let go, and all goes on.
        pool.giveBack(taken);
        EXPECT_TRUE(pumpUntil([&] {
            return hub->receivedCount(MSG_DRIVER_NOOP) * kMessage == sent;
        })) << hub->receivedCount(MSG_DRIVER_NOOP);
        EXPECT_EQ(connection.getState(), 1);
        EXPECT_TRUE(closeAndWait(id));
    }
}

}  // namespace
