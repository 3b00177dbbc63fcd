// The pools that bound what all hubs together make the client hold: room
// is taken at once while it fits, large room only within its share, and a
// taker that finds none waits until room is given back or it is stopped,
// telling its caller that it waits. Messages that take their room a part at
// a time never all wait for each other: one at a time completes past its
// share.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/HubMemory.h"
#include "tests/support/WaitUntil.h"

namespace {

using hub_memory::Pool;

TEST(HubMemoryPool, RoomIsTakenAtOnceWhileItFitsItsShare) {
    struct Case {
        const char* what;
        std::vector<size_t> held;  // taken before, in order
        size_t asked;
        bool fits;
    };
    const Case cases[] = {
        {"anything when nothing is held, even more than the pool", {}, 5000, true},
        {"large room within the large share", {300}, 300, true},
        {"large room past the large share", {300}, 301, false},
        {"small room past the large share, within the pool", {550, 100, 100, 100}, 100, true},
        {"small room past the pool", {550, 100, 100, 100, 100}, 51, false},
        {"small room when the large share is full", {600}, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 1000 bytes, 600 of them for room larger than 100 bytes.
        Pool pool(1000, 600, 100, false);
        for (size_t bytes : c.held)
            ASSERT_TRUE(pool.take(bytes, nullptr));
        const std::atomic<bool> stop{true};
        EXPECT_EQ(pool.take(c.asked, [&] { return stop.load(); }), c.fits);
        size_t held = 0;
        for (size_t bytes : c.held)
            held += bytes;
        EXPECT_EQ(pool.held(), held + (c.fits ? c.asked : 0));
    }
}

TEST(HubMemoryPool, ATakerWaitsUntilRoomIsGivenBackAndSaysSo) {
    Pool pool(1000, 600, 100, false);
    ASSERT_TRUE(pool.take(600, nullptr));
    std::atomic<int> waitingTold{0};
    std::atomic<bool> taken{false};
    std::thread taker([&] {
        taken = pool.take(400, nullptr, [&](bool waiting) { waitingTold += waiting ? 1 : 10; });
    });
    ASSERT_TRUE(testing_support::waitUntil([&] { return pool.waiting() == 1; }));
    EXPECT_EQ(waitingTold, 1);
    EXPECT_FALSE(taken);
    pool.giveBack(300);  // 300 held: 400 more do not fit the large share
    EXPECT_FALSE(
        testing_support::waitUntil([&] { return taken.load(); }, std::chrono::milliseconds(300)));
    pool.giveBack(100);  // 200 held: they do
    taker.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(waitingTold, 11);
    EXPECT_EQ(pool.held(), 600u);
    EXPECT_EQ(pool.peakHeld(), 600u);
    pool.giveBack(600);
    EXPECT_EQ(pool.held(), 0u);
    // A peak restarted counts from what is held then.
    pool.restartPeak();
    EXPECT_EQ(pool.peakHeld(), 0u);
    ASSERT_TRUE(pool.take(50, nullptr));
    EXPECT_EQ(pool.peakHeld(), 50u);
    pool.giveBack(50);
}

TEST(HubMemoryPool, AStoppedTakerTakesNothing) {
    Pool pool(1000, 600, 100, false);
    ASSERT_TRUE(pool.take(600, nullptr));
    std::atomic<bool> stop{false};
    std::atomic<bool> taken{true};
    std::thread taker([&] { taken = pool.take(200, [&] { return stop.load(); }); });
    ASSERT_TRUE(testing_support::waitUntil([&] { return pool.waiting() == 1; }));
    stop = true;
    pool.wakeWaiters();
    taker.join();
    EXPECT_FALSE(taken);
    EXPECT_EQ(pool.held(), 600u);
    EXPECT_EQ(pool.waiting(), 0u);
}

// Messages in progress that hold parts of the share and wait for more: the
// first of them to find no room completes within the whole pool while the
// others wait; a message that holds nothing yet never takes that turn; the
// turn passes on when it is given back. Taken whole at their headers, or
// each waiting within the share, such messages waited for each other for
// ever.
TEST(HubMemoryPool, OneMessageInProgressAtATimeCompletesPastTheShare) {
    // 1000 bytes, 600 of them for messages larger than 100 bytes.
    Pool pool(1000, 600, 100, false);
    const auto never = [] { return false; };
    const auto stopped = [] { return true; };
    bool firstTurn = false;
    bool secondTurn = false;
    bool newTurn = false;
    // Two messages of 400 bytes, 300 of each come: the share is full.
    ASSERT_TRUE(pool.takePart(300, 0, 400, &firstTurn, never));
    ASSERT_TRUE(pool.takePart(300, 0, 400, &secondTurn, never));
    EXPECT_FALSE(firstTurn || secondTurn);
    // A message that holds nothing waits, without the turn.
    EXPECT_FALSE(pool.takePart(100, 0, 400, &newTurn, stopped));
    EXPECT_FALSE(newTurn);
    // The first in progress to find no room completes past the share.
    EXPECT_TRUE(pool.takePart(100, 300, 400, &firstTurn, never));
    EXPECT_TRUE(firstTurn);
    EXPECT_EQ(pool.held(), 700u);
    // The other waits while the turn is taken ...
    EXPECT_FALSE(pool.takePart(100, 300, 400, &secondTurn, stopped));
    EXPECT_FALSE(secondTurn);
    // ... and takes it once the first is whole (its room still held, as a
    // message's is until it goes).
    std::atomic<bool> taken{false};
    std::thread second(
        [&] { taken = pool.takePart(100, 300, 400, &secondTurn, [] { return false; }); });
    ASSERT_TRUE(testing_support::waitUntil([&] { return pool.waiting() == 1; }));
    pool.endCompleting();
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(secondTurn);
    EXPECT_EQ(pool.held(), 800u);
    pool.endCompleting();
    pool.giveBack(800);

    // A message alone goes past its share without the turn: nothing else is
    // held.
    bool alone = false;
    ASSERT_TRUE(pool.takePart(600, 0, 900, &alone, never));
    EXPECT_TRUE(pool.takePart(300, 600, 900, &alone, never));
    EXPECT_FALSE(alone);
    pool.giveBack(900);
    EXPECT_EQ(pool.held(), 0u);
}

}  // namespace
