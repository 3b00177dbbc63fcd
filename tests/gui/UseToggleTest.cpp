// What a double-click on a device or group asks for, for every use state of
// the item and its group: the table of the use toggles. No display needed.

#include <gtest/gtest.h>

#include "core/MessageIds.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "gui/TreeItemData.h"
#include "gui/UseToggle.h"

namespace {

const std::array<uint8_t, 16> kMine{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const std::array<uint8_t, 16> kOther{{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}};

enum Holder { FREE, MINE, ELSEWHERE };

GroupEvent groupRecord(uint8_t state, Holder holder) {
    GroupEvent g;
    g.connectionId = 7;
    g.group = 2;
    g.state = state;
    g.connectionUUID = kMine;
    g.boundConnectionUUID = holder == MINE ? kMine : kOther;
    return g;
}

DeviceEvent deviceRecord(uint8_t state, Holder holder) {
    DeviceEvent d;
    d.connectionId = 7;
    d.address = 1201;
    d.group = 2;
    d.state = state;
    d.connectionUUID = kMine;
    d.boundConnectionUUID = holder == MINE ? kMine : kOther;
    return d;
}

TEST(UseToggle, DeviceByItsStateAndItsGroupsState) {
    struct Case {
        uint8_t deviceState;
        Holder device;
        uint8_t groupState;
        Holder group;
        int message;
        uint32_t target;
    };
    const Case cases[] = {
        // A device this client holds is released, whatever its group says.
        {2, MINE, 2, MINE, EVT_STOP_USING_DEVICE, 1201},
        {2, MINE, 1, FREE, EVT_STOP_USING_DEVICE, 1201},
        // Held elsewhere: nothing.
        {2, ELSEWHERE, 2, ELSEWHERE, 0, 0},
        {2, ELSEWHERE, 2, MINE, 0, 0},
        // Free device in a free group: the whole group.
        {1, FREE, 1, FREE, EVT_USE_GROUP, 2},
        // Free device in a group this client holds: the device alone.
        {1, FREE, 2, MINE, EVT_USE_DEVICE, 1201},
        // Free device in a group held elsewhere, or gone: nothing.
        {1, FREE, 2, ELSEWHERE, 0, 0},
        {1, FREE, 0, FREE, 0, 0},
        {0, FREE, 1, FREE, EVT_USE_GROUP, 2},
    };
    for (const Case& c : cases) {
        const DeviceEvent device = deviceRecord(c.deviceState, c.device);
        const TreeItemData group(groupRecord(c.groupState, c.group));
        const UseRequest request = deviceUseToggle(device, &group);
        EXPECT_EQ(request.messageId, c.message) << int(c.deviceState) << "/" << c.device << " in "
                                                << int(c.groupState) << "/" << c.group;
        if (!request.none()) {
            EXPECT_EQ(request.target, c.target);
            EXPECT_EQ(request.connectionId, 7);
        }
    }
}

TEST(UseToggle, FreeDeviceWithoutGroupRecordAsksNothing) {
    const DeviceEvent device = deviceRecord(1, FREE);
    EXPECT_TRUE(deviceUseToggle(device, nullptr).none());
    const TreeItemData notAGroup(deviceRecord(1, FREE));
    EXPECT_TRUE(deviceUseToggle(device, &notAGroup).none());
}

TEST(UseToggle, GroupByItsState) {
    struct Case {
        uint8_t state;
        Holder holder;
        int message;
    };
    const Case cases[] = {
        {1, FREE, EVT_USE_GROUP},
        {2, MINE, EVT_STOP_USING_GROUP},
        {2, ELSEWHERE, 0},
        {0, FREE, 0},
        {3, MINE, 0},
    };
    for (const Case& c : cases) {
        const UseRequest request = groupUseToggle(groupRecord(c.state, c.holder));
        EXPECT_EQ(request.messageId, c.message) << int(c.state) << "/" << c.holder;
        if (!request.none()) {
            EXPECT_EQ(request.target, 2u);
            EXPECT_EQ(request.connectionId, 7);
        }
    }
}

}  // namespace
