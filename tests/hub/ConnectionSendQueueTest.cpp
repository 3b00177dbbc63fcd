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
    // Held back, the main thread would wait as the device does, until the
    // hub is dropped, 3 s after it stalled; a busy machine may still take a
    // second over one call.
    EXPECT_LT(longest, 2s);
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
// pool taken (by other hubs), or the bus full (a window behind). The hub
// answers each message with a copy and, like a hub with bounded buffers,
// reads nothing more while half a megabyte of its answers waits: held, the
// client takes none of them, so what it sends the hub waits too. Judged by
// that alone, the hub was dropped as one that stopped reading within the
// limit and two keep-alive periods.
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
    constexpr uint32_t kMessage = 16 * 1024;
    constexpr size_t kChunk = 64;  // messages queued at a time
    // The answers a simulated hub lets wait before it stops reading.
    constexpr size_t kHubAnswerBound = 512 * 1024;
    // Sent once the hub has stopped reading: more than the sockets take.
    constexpr uint64_t kWaiting = 12u << 20;
    // As above: where the old judgement dropped the hub, with time to spare.
    constexpr auto kDropBound = 3s + 2 * 1s + 10s;
    uint16_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        SimHubOptions options = hubOptions();
        options.serial = "SIM-HELD-" + std::to_string(id);
        options.echoTypes = {MSG_DRIVER_NOOP};
        options.keepReceived = false;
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
        // Sent until the hub's answers have filled what it lets wait.
        uint64_t sent = 0;
        const auto queueSome = [&](uint64_t bytes) {
            for (uint64_t queued = 0; queued < bytes; queued += kMessage) {
                connection.queueMsg(makeMsg(MSG_DRIVER_NOOP, kMessage, false));
                sent += kMessage;
            }
        };
        while (hub->largestBacklog() < kHubAnswerBound) {
            ASSERT_LT(sent, uint64_t{256} << 20) << "the hub never stopped reading";
            queueSome(kChunk * kMessage);
            ASSERT_TRUE(waitUntil([&] {
                return hub->largestBacklog() >= kHubAnswerBound ||
                       hub->receivedCount(MSG_DRIVER_NOOP) * kMessage == sent;
            }));
        }
        queueSome(kWaiting);
        const bool dropped = waitUntil(
            [&] {
                return log.contains("Hub stopped reading") || log.contains("keepalive timeout") ||
                       connection.getState() == 5;
            },
            kDropBound);
        EXPECT_FALSE(dropped) << log.text();
        // Not vacuous: the hub took in only part of it meanwhile.
        EXPECT_LT(hub->receivedCount(MSG_DRIVER_NOOP) * kMessage, sent);
        EXPECT_EQ(connection.getState(), 1);

        pool.giveBack(taken);
        EXPECT_TRUE(closeAndWait(id));
    }
}

}  // namespace
