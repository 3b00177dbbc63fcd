#pragma once
// The one-byte device ids that stand for devices towards the kernel: USB/IP
// carries a device id ("devid") with every command, and each (hub
// connection, device address) pair in use gets one of ids 4 to 254. A pair
// keeps its id for as long as its connection lives, so a device released and
// used again keeps it; the end of a connection frees every id of it. Ids 0 to
// 3 are never handed out, so a stray small devid can never name a device.
//
// Safe from any thread: one mutex guards the slots.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "usb/DeviceKey.h"

class DeviceAddressTable {
public:
    static constexpr int FIRST_DEVICE_ID = 4;
    static constexpr int LAST_DEVICE_ID = 254;

    // The pair's id: the one it has, else the lowest free one. -1 when all
    // are taken (logged "Internal error, out of addresses!"): a device
    // without an id cannot be attached.
    int compressAddress(uint32_t address, uint16_t connectionId);

    // The pair the low byte of `devid` stands for; nothing for ids outside
    // 4 to 254 and for ids not handed out. Changes nothing.
    std::optional<DeviceKey> decompressAddress(uint32_t devid) const;

    // Frees every id of the connection.
    void clearConnectionAddresses(uint16_t connectionId);

private:
    mutable std::mutex mutex_;
    // Indexed by every byte value; slots outside 4 to 254 stay empty.
    std::array<std::optional<DeviceKey>, 256> slots_{};
};
