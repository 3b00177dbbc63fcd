// The bus's queue: records of one item and state coalesce, everything else
// keeps its posting order, and producers that wait for room, counted in
// messages or in bytes, are released by room or by their own stop condition.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/BusQueue.h"
#include "core/MessageIds.h"
#include "tests/support/BusHarness.h"

namespace {

using namespace std::chrono_literals;

// A byte bound no case here reaches, where a case is about messages.
constexpr size_t kAmpleBytes = 1 << 30;
constexpr size_t kSmallCharge = 10;

// One message as a case writes it: a tag (the event's integer) and, for a
// record, the item and state it shows.
struct Posted {
    int tag;
    std::optional<BusRecordKey> key;
};

Posted device(int tag, uint16_t connection, uint32_t address, int state) {
    return {tag, BusRecordKey{EVT_DEVICE_CHANGED, connection, address, state}};
}
Posted group(int tag, uint16_t connection, uint32_t number, int state) {
    return {tag, BusRecordKey{EVT_GROUP_CHANGED, connection, number, state}};
}
Posted hub(int tag, uint16_t connection, int state) {
    return {tag, BusRecordKey{EVT_CONNECTION_CHANGED, connection, 0, state}};
}
Posted other(int tag) {
    return {tag, std::nullopt};
}

void push(BusQueue& queue, const Posted& posted, size_t bytes = kSmallCharge) {
    auto message = std::make_unique<wxThreadEvent>(wxEVT_THREAD, EVT_DEVICE_BIND_ACK);
    message->SetInt(posted.tag);
    queue.push(std::move(message), posted.key, bytes);
}

std::vector<int> popAll(BusQueue& queue) {
    std::vector<int> tags;
    while (std::unique_ptr<wxThreadEvent> message = queue.pop())
        tags.push_back(message->GetInt());
    return tags;
}

TEST(BusQueue, ARecordReplacesTheWaitingOneOfItsItemAndStateAndEverythingElseKeepsItsOrder) {
    const struct {
        const char* what;
        std::vector<Posted> posted;
        std::vector<int> handled;
    } cases[] = {
        {"same device, same state: the latest only", {device(1, 1, 7, 1), device(2, 1, 7, 1)}, {2}},
        {"the latest goes where it was posted, after what came between",
         {device(1, 1, 7, 1), other(2), device(3, 1, 8, 1), device(4, 1, 7, 1)},
         {2, 3, 4}},
        {"a change of state is never dropped", {device(1, 1, 7, 1), device(2, 1, 7, 2)}, {1, 2}},
        {"only the item's latest record is replaced",
         {device(1, 1, 7, 1), device(2, 1, 7, 0), device(3, 1, 7, 1)},
         {1, 2, 3}},
        {"other devices, connections and kinds of record stay",
         {device(1, 1, 7, 1), device(2, 1, 8, 1), device(3, 2, 7, 1), group(4, 1, 7, 1),
          hub(5, 1, 1)},
         {1, 2, 3, 4, 5}},
        {"groups and connections coalesce too",
         {group(1, 1, 3, 2), hub(2, 1, 1), group(3, 1, 3, 2), hub(4, 1, 1)},
         {3, 4}},
        {"other messages never coalesce", {other(1), other(1), other(2)}, {1, 1, 2}},
    };
    for (const auto& c : cases) {
        BusQueue queue(100, kAmpleBytes);
        for (const Posted& p : c.posted)
            push(queue, p);
        EXPECT_EQ(popAll(queue), c.handled) << c.what;
        EXPECT_EQ(queue.coalesced(), c.posted.size() - c.handled.size()) << c.what;
    }

    // A record already taken is not replaced: the next one is handled too.
    BusQueue queue(100, kAmpleBytes);
    push(queue, device(1, 1, 7, 1));
    EXPECT_EQ(queue.pop()->GetInt(), 1);
    push(queue, device(2, 1, 7, 1));
    EXPECT_EQ(popAll(queue), std::vector<int>{2});
}

TEST(BusQueue, OnlyThePushThatFindsItIdleAsksForTheMainThread) {
    BusQueue queue(100, kAmpleBytes);
    auto message = [] { return std::make_unique<wxThreadEvent>(wxEVT_THREAD, EVT_REFRESH); };
    EXPECT_TRUE(queue.push(message(), std::nullopt, kSmallCharge));
    EXPECT_FALSE(queue.push(message(), std::nullopt, kSmallCharge));
    EXPECT_NE(queue.pop(), nullptr);
    // Not idle until a pop has found it empty.
    EXPECT_FALSE(queue.push(message(), std::nullopt, kSmallCharge));
    popAll(queue);
    EXPECT_TRUE(queue.push(message(), std::nullopt, kSmallCharge));
}

TEST(BusQueue, AProducerWaitsAtTheBoundUntilRoomOrItsStopAndPushesNeverWait) {
    BusQueue queue(4, kAmpleBytes);
    // Below the bound nothing waits.
    EXPECT_FALSE(queue.waitForRoom([] { return false; }));
    // Pushing never waits, even far beyond the bound.
    for (int i = 0; i < 10; ++i)
        push(queue, other(i));
    EXPECT_EQ(queue.size(), 10u);
    EXPECT_EQ(queue.peak(), 10u);

    struct Case {
        const char* what;
        bool byStop;  // released by its stop condition, else by room
    };
    for (const Case c : {Case{"room", false}, Case{"stop", true}}) {
        std::atomic<bool> stop{false};
        std::atomic<bool> passed{false};
        std::thread producer([&] {
            EXPECT_TRUE(queue.waitForRoom([&] { return stop.load(); })) << c.what;
            passed = true;
        });
        ASSERT_TRUE(testing_support::waitUntil([&] { return queue.waiting() == 1; })) << c.what;
        // Waiting, it has not gone on.
        EXPECT_FALSE(passed) << c.what;
        if (c.byStop) {
            stop = true;
            queue.wakeWaiters();
        } else {
            while (queue.size() >= queue.capacity())
                queue.pop();
        }
        EXPECT_TRUE(testing_support::waitUntil([&] { return passed.load(); })) << c.what;
        producer.join();
        for (int i = 0; i < 10; ++i)
            push(queue, other(i));
    }
}

// A message of megabytes (a hub's administration package) weighs on the
// queue as a thousand small ones do: producers wait at the bound of bytes
// as at the bound of messages, and go on once a quarter of it is free.
TEST(BusQueue, ProducersAlsoWaitAtTheBoundOfBytesAndATakenOrReplacedMessageGivesItsBytesBack) {
    BusQueue queue(100, 1000);
    const auto never = [] { return false; };
    for (int i = 0; i < 3; ++i)
        push(queue, other(i), 300);
    EXPECT_FALSE(queue.waitForRoom(never));  // 900 bytes: below the bound
    // Pushing never waits; four messages of 300 bytes reach the bound.
    push(queue, other(3), 300);
    EXPECT_EQ(queue.bytes(), 1200u);

    std::atomic<bool> passed{false};
    std::thread producer([&] {
        EXPECT_TRUE(queue.waitForRoom(never));
        passed = true;
    });
    ASSERT_TRUE(testing_support::waitUntil([&] { return queue.waiting() == 1; }));
    // 900 bytes are still more than three quarters of the bound.
    queue.pop();
    EXPECT_FALSE(passed);
    EXPECT_EQ(queue.waiting(), 1u);
    queue.pop();
    EXPECT_TRUE(testing_support::waitUntil([&] { return passed.load(); }));
    producer.join();
    EXPECT_EQ(queue.bytes(), 600u);

    // A record that replaces a waiting one of its item takes its place in
    // bytes too.
    push(queue, device(10, 1, 7, 1), 350);
    push(queue, device(11, 1, 7, 1), 50);
    EXPECT_EQ(queue.bytes(), 650u);
    EXPECT_EQ(popAll(queue), (std::vector<int>{2, 3, 11}));
    EXPECT_EQ(queue.bytes(), 0u);
    EXPECT_EQ(queue.peakBytes(), 1200u);
    EXPECT_FALSE(queue.waitForRoom(never));
}

// Producers that reserve room for what they are about to post (a package,
// an answer) cannot all post into the same room: the second waits until the
// first one's message fits no more in what is left, and a message always
// fits an empty queue however large.
TEST(BusQueue, AReservationHoldsItsRoomUntilReleasedSoThatProducersDoNotPostIntoTheSameRoom) {
    BusQueue queue(100, 1000);
    const auto never = [] { return false; };
    EXPECT_FALSE(queue.waitForRoom(never, 600));
    std::atomic<bool> second{false};
    std::thread producer([&] {
        EXPECT_TRUE(queue.waitForRoom(never, 600));
        second = true;
    });
    ASSERT_TRUE(testing_support::waitUntil([&] { return queue.waiting() == 1; }));
    // The first posts and gives its reservation up: its message holds the
    // room now.
    push(queue, other(1), 600);
    queue.releaseReserved(600);
    EXPECT_FALSE(second);
    queue.pop();
    EXPECT_TRUE(testing_support::waitUntil([&] { return second.load(); }));
    producer.join();
    push(queue, other(2), 600);
    queue.releaseReserved(600);
    EXPECT_EQ(queue.bytes(), 600u);
    EXPECT_EQ(popAll(queue), (std::vector<int>{2}));
    // More than the bound: it waits only for an empty queue.
    EXPECT_FALSE(queue.waitForRoom(never, 5000));
    queue.releaseReserved(5000);
    EXPECT_LE(queue.peakBytes(), 1000u);
}

}  // namespace
