#pragma once
// What the core calls of the local USB driver. The driver itself lives in the
// USB layer; the executable tells LocalApplication how to make one
// (AppComponents). LocalApplication keeps the current driver in one slot
// (an atomic pointer) that may be empty; hub connections are handed the
// slot's address and read it at every hand-over, so a driver made later is
// seen.

class ClientDriver {
public:
    virtual ~ClientDriver() = default;

    // Prepares the driver; false when it cannot be used (the caller then
    // deletes it). Main thread.
    virtual bool start() = 0;

    // Devices attached to the local kernel right now. Main thread.
    virtual unsigned getAttachedDeviceCount() = 0;
};
