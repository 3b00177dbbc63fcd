/*
 * Maps (connection, address) pairs to one-byte ids and back, each call under the table's mutex.
 */
#include "usb/DeviceAddressTable.h"

#include <wx/log.h>

int DeviceAddressTable::compressAddress(uint32_t address, uint16_t connectionId) {
    const DeviceKey key = makeDeviceKey(connectionId, address);
    std::lock_guard<std::mutex> lock(mutex_);
    int firstFree = -1;
    // The whole range is scanned before a free slot is used, so a pair already holding id 9 keeps
    // it even when id 4 is free.
    for (int id = FIRST_DEVICE_ID; id <= LAST_DEVICE_ID; ++id) {
        if (slots_[id] == key)
            return id;
        if (!slots_[id] && firstFree < 0)
            firstFree = id;
    }
    if (firstFree < 0) {
        wxLogError("Internal error, out of addresses!");
        return -1;
    }
    slots_[firstFree] = key;
    return firstFree;
}

std::optional<DeviceKey> DeviceAddressTable::decompressAddress(uint32_t devid) const {
    // Only the low byte counts: devid 0x00010005 gives id 5.
    const uint8_t id = static_cast<uint8_t>(devid);
    if (id < FIRST_DEVICE_ID || id > LAST_DEVICE_ID)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_[id];
}

void DeviceAddressTable::clearConnectionAddresses(uint16_t connectionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& slot : slots_) {
        if (slot && keyConnectionId(*slot) == connectionId)
            slot.reset();
    }
}
