/*
 * Records asked devices and groups in ordered containers keyed by (connection, address or group),
 * so all of one connection's entries sit in one range and can be erased together.
 */
#include "core/AskedUses.h"

#include <cstdint>

void AskedUses::deviceAsked(uint32_t address, uint16_t connectionId) {
    // Asking for a device again sets its flag back to due, so a repeated use runs the after-bind
    // hook again.
    devices_[{connectionId, address}] = true;
}

void AskedUses::groupAsked(uint32_t group, uint16_t connectionId) {
    groups_.insert({connectionId, group});
}

bool AskedUses::isDeviceAsked(uint32_t address, uint16_t connectionId) const {
    return devices_.count({connectionId, address}) != 0;
}

bool AskedUses::takeAttach(uint32_t address, uint16_t connectionId) {
    const auto found = devices_.find({connectionId, address});
    if (found == devices_.end() || !found->second)
        return false;
    // The entry stays, so the device is still asked for, but later attaches return false.
    found->second = false;
    return true;
}

bool AskedUses::takeDevice(uint32_t address, uint16_t connectionId) {
    return devices_.erase({connectionId, address}) != 0;
}

bool AskedUses::takeGroup(uint32_t group, uint16_t connectionId) {
    return groups_.erase({connectionId, group}) != 0;
}

void AskedUses::connectionEnded(uint16_t connectionId) {
    // Keys sort by connection first: the connection's entries lie together.
    const Key first{connectionId, 0};
    const Key last{connectionId, UINT32_MAX};
    // With UINT32_MAX and upper_bound, the highest possible key is included: connection 5 erases
    // (5,0) through (5,UINT32_MAX).
    devices_.erase(devices_.lower_bound(first), devices_.upper_bound(last));
    groups_.erase(groups_.lower_bound(first), groups_.upper_bound(last));
}
