#pragma once
// A device in use by this client is one device address on one hub
// connection. The two together make one 64-bit key: the 16-bit connection id
// shifted left by 32, plus the 32-bit address; bits 48 to 63 stay zero, so
// keys sort by connection first.

#include <cstdint>

using DeviceKey = uint64_t;

inline DeviceKey makeDeviceKey(uint16_t connectionId, uint32_t address) {
    return (static_cast<uint64_t>(connectionId) << 32) | address;
}

inline uint16_t keyConnectionId(DeviceKey key) {
    return static_cast<uint16_t>(key >> 32);
}

inline uint32_t keyAddress(DeviceKey key) {
    return static_cast<uint32_t>(key);
}
