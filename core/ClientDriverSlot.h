#pragma once
// The local USB driver as the core sees it. The driver itself lives above
// the core (usb/); the core reaches it only through this slot, so the
// dependency still points down.

class ClientDriverSlot {
public:
    virtual ~ClientDriverSlot() = default;

    // Makes and starts the driver when there is none yet. False when no
    // driver can be used; the user has then been told why. Main thread.
    virtual bool ensureClientDriver() = 0;

    // Devices attached to the local kernel now; 0 without a driver.
    virtual unsigned getAttachedDeviceCount() = 0;
};
