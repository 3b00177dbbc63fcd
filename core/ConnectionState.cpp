/*
 * Linear lookups in the connection's record lists. The pointers returned point into std::list
 * nodes and stay valid until that record is erased.
 */
#include "core/ConnectionState.h"

DeviceEvent* ConnectionState::findDevice(uint32_t address) {
    for (DeviceEvent& device : devices) {
        if (device.address == address)
            return &device;
    }
    return nullptr;
}

GroupEvent* ConnectionState::findGroup(uint32_t group) {
    if (group > 255)
        return nullptr;
    for (GroupEvent& record : groups) {
        if (record.group == group)
            return &record;
    }
    return nullptr;
}
