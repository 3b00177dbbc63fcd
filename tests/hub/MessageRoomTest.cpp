// The room one message holds while its bytes arrive: no more than asked
// for a large one, all at once for a small one (which so never waits
// holding some), all of it back when the message goes unfinished, and the
// completing turn passed on either way.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "hub/MessageRoom.h"

namespace {

using hub_memory::Pool;

TEST(MessageRoom, HoldsWhatItsPartsAskForAndGivesItBack) {
    struct Case {
        const char* what;
        size_t total;
        std::vector<size_t> upTo;  // holdUpTo, in turn
        size_t held;
    };
    const Case cases[] = {
        {"a large message's first part", 400, {32}, 32},
        {"a large message's parts", 400, {32, 64, 96}, 96},
        {"no more than the message", 400, {300, 500}, 400},
        {"a part asked again", 400, {64, 32}, 64},
        {"a small message, all at once", 80, {32}, 80},
    };
    // 1000 bytes, 600 of them for messages larger than 100 bytes.
    Pool pool(1000, 600, 100, false);
    const auto never = [] { return false; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            MessageRoom room(pool, c.total);
            for (size_t bytes : c.upTo)
                ASSERT_TRUE(room.holdUpTo(bytes, never, nullptr));
            EXPECT_EQ(room.held(), c.held);
            EXPECT_EQ(pool.held(), c.held);
        }
        EXPECT_EQ(pool.held(), 0u) << "an unfinished message's room goes back";
    }

    // Handed over, the room is the message's; the completing turn goes on.
    Pool shared(1000, 600, 100, false);
    MessageRoom other(shared, 400);
    ASSERT_TRUE(other.holdUpTo(300, never, nullptr));
    size_t charge = 0;
    {
        MessageRoom room(shared, 400);
        ASSERT_TRUE(room.holdUpTo(300, never, nullptr));
        // Past the share: only with the turn.
        ASSERT_TRUE(room.holdUpTo(400, never, nullptr));
        charge = room.handOver();
    }
    EXPECT_EQ(charge, 400u);
    EXPECT_EQ(shared.held(), 700u);
    // The other takes the turn now and completes too.
    EXPECT_TRUE(other.holdUpTo(400, never, nullptr));
    EXPECT_EQ(shared.held(), 800u);
    shared.giveBack(charge);
}

}  // namespace
