#pragma once
// What the core and the hub connections call of the local USB driver. The
// driver itself lives in the USB layer; the executable tells
// LocalApplication how to make one (AppComponents). LocalApplication keeps
// the current driver in one slot (an atomic pointer) that may be empty; hub
// connections are handed the slot's address and read it at every hand-over,
// so a driver made later is seen.

#include <cstdint>

#include "core/ProtocolMsgPtr.h"

class ClientDriver {
public:
    virtual ~ClientDriver() = default;

    // Prepares the driver; false when it cannot be used (the caller then
    // deletes it). Main thread.
    virtual bool start() = 0;

    // Devices attached to the local kernel right now. Main thread.
    virtual unsigned getAttachedDeviceCount() = 0;

    // A hub message for the driver (a reply to one of its requests, a bind
    // or unbind acknowledgement, an early isochronous acknowledgement) from
    // the hub connection with this id; the driver owns it from here on.
    // Never blocks beyond the driver's queue lock. Any thread.
    virtual void driverTxPut(ProtocolMsgPtr msg, uint16_t connectionId) = 0;

    // Told just before the hub is asked to release a device; nothing to do
    // on Linux, where the hub's acknowledgement detaches it. Main thread.
    virtual void stopUsingDevice(uint32_t address, uint16_t connectionId) {}
};
