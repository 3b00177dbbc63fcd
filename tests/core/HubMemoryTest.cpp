// The pools that bound what all hubs together make the client hold: room
// is taken at once while it fits, large room only within its share, and a
// taker that finds none waits until room is given back or it is stopped,
// telling its caller that it waits.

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

}  // namespace
