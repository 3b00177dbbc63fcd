// The budget of threads of ours: sized from the process's limits, leaving
// the toolkit its room; shares taken whole for an owner's threads, which then
// never find the budget spent; and the room given back.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "core/ThreadBudget.h"

namespace {

constexpr rlim_t kNone = RLIM_INFINITY;

TEST(ThreadBudget, TheProcessBudgetLeavesTheToolkitRoomWithinTheLimits) {
    constexpr std::size_t kStack = std::size_t{256} << 10;
    constexpr rlim_t kGiB = rlim_t{1} << 30;
    struct Case {
        const char* name;
        rlim_t threads;
        rlim_t addressSpace;
        std::size_t capacity;
    };
    const Case cases[] = {
        {"no limits", kNone, kNone, ThreadBudget::kMostThreads},
        {"a quarter of a limit on threads is left", 200, kNone, 150},
        {"... and at least 32 of a small one", 80, kNone, 48},
        {"... but never more than half", 40, kNone, 20},
        {"a quarter of the address space for stacks", kNone, kGiB, 819},
        {"6 GiB holds the most threads", kNone, 6 * kGiB, ThreadBudget::kMostThreads},
        {"the smaller bound holds", 200, kGiB, 150},
        {"at least one", 1, 1, 1},
    };
    for (const Case& c : cases) {
        const rlimit threads{c.threads, c.threads};
        const rlimit addressSpace{c.addressSpace, c.addressSpace};
        EXPECT_EQ(ThreadBudget::capacityFromLimits(threads, addressSpace, kStack), c.capacity)
            << c.name;
    }
}

TEST(ThreadBudget, TheHeapsOfThreadsGetAQuarterOfALimitedAddressSpace) {
    constexpr rlim_t kGiB = rlim_t{1} << 30;
    struct Case {
        const char* name;
        rlim_t addressSpace;
        unsigned cores;
        int arenas;
    };
    const Case cases[] = {
        {"no limit: the library's own bound", kNone, 8, 0},
        {"4 GiB: 1 GiB of heaps", 4 * kGiB, 8, 16},
        {"6 GiB", 6 * kGiB, 8, 24},
        {"never more than the library's bound", 64 * kGiB, 2, 16},
        {"at least one", kGiB / 8, 8, 1},
    };
    for (const Case& c : cases) {
        const rlimit addressSpace{c.addressSpace, c.addressSpace};
        EXPECT_EQ(ThreadBudget::heapArenasFor(addressSpace, c.cores), c.arenas) << c.name;
    }
}

TEST(ThreadBudget, ASharesRoomIsTakenWholeAndGivenBackWhenItGoes) {
    const auto budget = std::make_shared<ThreadBudget>(20);
    ASSERT_TRUE(budget->take());
    // 1 running and 8 shared leave 11; a second share would leave 3.
    std::shared_ptr<ThreadBudget> first = budget->share(8, 4);
    ASSERT_TRUE(first);
    EXPECT_EQ(budget->used(), 9u);
    EXPECT_FALSE(budget->share(8, 4));
    std::shared_ptr<ThreadBudget> second = budget->share(8, 3);
    ASSERT_TRUE(second);

    // Once the rest is taken, the budget is spent for everyone but the
    // shares' own threads.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(budget->take()) << i;
    EXPECT_FALSE(budget->take());
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(first->take()) << i;
    EXPECT_FALSE(first->take());
    first->giveBack();
    EXPECT_TRUE(first->take());

    first.reset();
    EXPECT_EQ(budget->used(), 12u);
    EXPECT_TRUE(budget->take());
    second.reset();
    for (int i = 0; i < 5; ++i)
        budget->giveBack();
    EXPECT_EQ(budget->used(), 0u);
}

}  // namespace
