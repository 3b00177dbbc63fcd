#pragma once
// What the core and the hub connections call of the local USB driver. The
// driver itself lives in the USB layer; the executable tells LocalApplication
// how to make one (AppComponents). LocalApplication keeps the current driver
// in one slot (an atomic pointer) that may be empty; hub connections are
// handed the slot's address and read it at every hand-over, so a driver made
// later is seen.

#include <cstdint>

// One hub message (hub/ProtocolMsg.h); the core only passes it on.
struct ProtocolMsg;

class ClientDriver {
public:
    virtual ~ClientDriver() = default;

    // Prepares the driver; false when it cannot be used (the caller then
    // deletes it). Main thread.
    virtual bool start() = 0;

    // Devices attached to the local kernel right now. Main thread.
    virtual unsigned getAttachedDeviceCount() = 0;

    // A hub message for the driver (bind and unbind acknowledgements,
    // transfer replies), from the hub connection `connectionId`. The driver
    // takes the message over; never blocks beyond a lock. Any thread.
    virtual void driverTxPut(ProtocolMsg* msg, uint16_t connectionId) = 0;

    // Told just before the hub is asked to release a device; nothing to do
    // on Linux, where the hub's acknowledgement detaches it. Main thread.
    virtual void stopUsingDevice(uint32_t address, uint16_t connectionId) {}
};
