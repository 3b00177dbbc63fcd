// The acknowledgement waiter on its own: which records release which kind,
// and a wait that ends at its deadline still sees a release made by then.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "control/ListenFor.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"

namespace {

using namespace std::chrono_literals;
using Kind = ListenFor::Kind;

constexpr std::array<uint8_t, 16> kOurs{1};
constexpr std::array<uint8_t, 16> kTheirs{2};

template <class Record>
Record record(uint16_t connectionId, int state, bool ours) {
    Record r;
    r.connectionId = connectionId;
    r.state = static_cast<uint8_t>(state);
    r.connectionUUID = kOurs;
    r.boundConnectionUUID = ours ? kOurs : kTheirs;
    return r;
}

TEST(ListenFor, RecordsReleaseOnlyTheirOwnKindOfWaiter) {
    struct Case {
        Kind kind;
        uint32_t item;  // the waiter's address or group
        uint16_t connectionId;
        int state;
        bool ours;
        bool released;
    };
    // Records of device 300 / group 44 on connection 1.
    const Case cases[] = {
        {Kind::LISTEN_USE_DEVICE, 300, 1, 2, true, true},
        {Kind::LISTEN_USE_DEVICE, 300, 1, 2, false, false},  // another client took it
        {Kind::LISTEN_USE_DEVICE, 300, 1, 1, true, false},
        {Kind::LISTEN_USE_DEVICE, 300, 2, 2, true, false},  // another hub's device 300
        {Kind::LISTEN_USE_DEVICE, 301, 1, 2, true, false},
        {Kind::LISTEN_STOP_USING_DEVICE, 300, 1, 1, true, true},
        {Kind::LISTEN_STOP_USING_DEVICE, 300, 1, 0, true, true},
        {Kind::LISTEN_STOP_USING_DEVICE, 300, 1, 2, false, false},
        {Kind::LISTEN_USE_GROUP, 300, 1, 2, true, false},  // a device record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " item " << c.item << " on "
                                        << c.connectionId << ", state " << c.state);
        ListenFor waiter(c.item, c.connectionId, c.kind);
        auto device = record<DeviceEvent>(1, c.state, c.ours);
        device.address = 300;
        EXPECT_EQ(waiter.isReleasedBy(device), c.released);
    }

    const Case groups[] = {
        {Kind::LISTEN_USE_GROUP, 44, 1, 2, true, true},
        {Kind::LISTEN_USE_GROUP, 44, 1, 2, false, false},
        {Kind::LISTEN_USE_GROUP, 44 + 256, 1, 2, true, false},  // only 8 bits on the wire
        {Kind::LISTEN_STOP_USING_GROUP, 44, 1, 1, true, true},
        {Kind::LISTEN_STOP_USING_GROUP, 44, 2, 1, true, false},
        {Kind::LISTEN_STOP_USING_DEVICE, 44, 1, 1, true, false},  // a group record
    };
    for (const Case& c : groups) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " group " << c.item);
        ListenFor waiter(c.item, c.connectionId, c.kind);
        auto group = record<GroupEvent>(1, c.state, c.ours);
        group.group = 44;
        EXPECT_EQ(waiter.isReleasedBy(group), c.released);
    }
}

TEST(ListenFor, AReleaseMadeByTheDeadlineCounts) {
    ListenFor released(1, 1, Kind::LISTEN_USE_DEVICE);
    released.release();
    // Already at its deadline: the state is looked at all the same.
    EXPECT_EQ(released.wait(0ms), ListenFor::Outcome::Released);

    ListenFor silent(1, 1, Kind::LISTEN_USE_DEVICE);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(silent.wait(50ms), ListenFor::Outcome::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    ListenFor later(1, 1, Kind::LISTEN_USE_DEVICE);
    std::thread releaser([&] { later.release(); });
    EXPECT_EQ(later.wait(60s), ListenFor::Outcome::Released);
    releaser.join();

    ListenFor abandoned(1, 1, Kind::LISTEN_USE_DEVICE);
    abandoned.abandon();
    EXPECT_EQ(abandoned.wait(60s), ListenFor::Outcome::Abandoned);
}

}  // namespace
