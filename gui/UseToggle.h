#pragma once
// What a double-click (or the menu's use command) on a device or group asks
// for: use it, release it, or nothing. The tree is not changed here; it
// follows the records that come back.

#include <cstdint>

class DeviceEvent;
class GroupEvent;
class TreeItemData;

struct UseRequest {
    int messageId = 0;    // EVT_USE_DEVICE, EVT_STOP_USING_DEVICE, EVT_USE_GROUP,
                          // EVT_STOP_USING_GROUP; 0: nothing to ask
    uint32_t target = 0;  // device address, or group number
    uint16_t connectionId = 0;

    bool none() const { return messageId == 0; }
};

// A device this client holds is released; any other device not in use is
// used through its group: the whole group when the group is free, the device
// alone when this client holds the group. `parent` is the device item's
// parent record (its group), or null.
UseRequest deviceUseToggle(const DeviceEvent& device, const TreeItemData* parent);

// A free group is used; a group this client holds is released.
UseRequest groupUseToggle(const GroupEvent& group);

// Posts the request on the bus (nothing for an empty one).
void postUseRequest(const UseRequest& request);
