// The pace a hub must keep on a message it has begun, on a clock of the
// test's own: links of every speed the client must serve keep it, with
// room to stall, and a hub that holds a part's room for bytes it does not
// send falls behind within the keep-alive timeout, however it began.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "hub/MessagePace.h"

namespace {

constexpr int64_t kSecond = 1000000000;

TEST(MessagePace, OnlyAPartUnderWayIsDueAndOnlyFromItsRoomOn) {
    MessagePace pace;
    EXPECT_FALSE(pace.overdue(100 * kSecond, 10)) << "nothing begun";
    pace.begins(1000);
    EXPECT_FALSE(pace.overdue(100 * kSecond, 10)) << "begun, no part's room taken yet";
    pace.partBegins(100 * kSecond);
    pace.received(40);
    EXPECT_FALSE(pace.overdue(110 * kSecond - 1, 10));
    const std::optional<MessagePace::Overdue> late = pace.overdue(110 * kSecond, 10);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->received, 40u);
    EXPECT_EQ(late->bytes, 1000u);
    EXPECT_EQ(late->waitedNs, 10 * kSecond);
    // A wait for the next part's room is not the hub's: the part is due
    // from its room's taking.
    pace.partBegins(130 * kSecond);
    EXPECT_FALSE(pace.overdue(139 * kSecond, 10));
    pace.ends();
    EXPECT_FALSE(pace.overdue(1000 * kSecond, 10)) << "the message came whole";
    // A timeout of no seconds is taken as one.
    pace.begins(10);
    pace.partBegins(kSecond);
    EXPECT_FALSE(pace.overdue(2 * kSecond - 1, 0));
    EXPECT_TRUE(pace.overdue(2 * kSecond, 0));
}

TEST(MessagePace, TheFloorIsAPartPerKeepAliveTimeout) {
    EXPECT_EQ(MessagePace::floorBytesPerSecond(10), 3276u);
    EXPECT_EQ(MessagePace::floorBytesPerSecond(2), 16384u);
    EXPECT_EQ(MessagePace::floorBytesPerSecond(0), MessagePace::kPartBytes);
}

// A link that sends `fastBytes` at `fastRate` and then the rest at `rate`
// bytes a second, read part by part as the reader reads it, the keep-alive
// looking every `period` seconds: when it found the message behind and when
// the part it fell behind on began (ns from the first byte), or nothing
// when the message came whole.
struct Link {
    uint64_t message;
    double rate;
    uint64_t fastBytes = 0;
    double fastRate = 1e9;
};

struct Drop {
    int64_t at;
    int64_t partBegan;
};

std::optional<Drop> droppedAt(const Link& link, int timeout, int period) {
    MessagePace pace;
    pace.begins(link.message);
    // When byte n has come.
    const auto cameAt = [&](uint64_t n) {
        const uint64_t fast = std::min(n, link.fastBytes);
        const double seconds =
            static_cast<double>(fast) / link.fastRate + static_cast<double>(n - fast) / link.rate;
        return static_cast<int64_t>(seconds * static_cast<double>(kSecond));
    };
    int64_t look = period * kSecond;
    int64_t now = 0;
    for (uint64_t at = 0; at < link.message;) {
        const uint64_t end = std::min<uint64_t>(link.message, at + MessagePace::kPartBytes);
        pace.partBegins(now);
        const int64_t done = std::max(now, cameAt(end));
        // The keep-alive's looks while the part comes.
        for (; look < done; look += period * kSecond) {
            if (pace.overdue(look, timeout))
                return Drop{look, now};
        }
        pace.received(end - at);
        now = done;
        at = end;
    }
    pace.ends();
    return std::nullopt;
}

TEST(MessagePace, SlowLinksKeepItAndTricklingHubsFallBehind) {
    constexpr uint64_t kMiB = 1 << 20;
    struct Case {
        const char* what;
        Link link;
        int timeout;
        bool dropped;
    };
    const Case cases[] = {
        {"8 MiB at 0.5 MB/s", {8 * kMiB, 500000}, 10, false},
        {"4 MiB at 0.35 MB/s", {4 * kMiB, 350000}, 10, false},
        {"1 MiB at 20 KB/s", {1 * kMiB, 20000}, 10, false},
        {"1 MiB at 150 KB/s with a test's timeout of 2 s", {1 * kMiB, 150000}, 2, false},
        {"a byte every 2 s of 8 MiB", {8 * kMiB, 0.5}, 10, true},
        {"a byte every 5 s of 8 MiB", {8 * kMiB, 0.2}, 10, true},
        {"1 MiB at 2 KB/s, below the floor", {1 * kMiB, 2000}, 10, true},
        {"7 MiB at once, then a byte a second", {8 * kMiB, 1, 7 * kMiB}, 10, true},
    };
    constexpr int kPeriod = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Drop> dropped = droppedAt(c.link, c.timeout, kPeriod);
        EXPECT_EQ(dropped.has_value(), c.dropped);
        if (!dropped)
            continue;
        // At the first look past the timeout of the part it fell behind on:
        // a trickling hub within the timeout and a period of its header, one
        // that sent 7 MiB first as soon after those, banking nothing by them.
        EXPECT_GE(dropped->at - dropped->partBegan, int64_t{c.timeout} * kSecond);
        EXPECT_LT(dropped->at - dropped->partBegan, int64_t{c.timeout + kPeriod} * kSecond);
        if (c.link.fastBytes == 0) {
            EXPECT_EQ(dropped->partBegan, 0);
        }
    }
}

}  // namespace
