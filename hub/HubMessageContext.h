#pragma once
// What the handlers of hub notifications and of requests to the hub need of
// the connection they serve: its identity, the way to the hub and the way to
// the local client driver. The protocol handler provides it for its
// Connection; tests provide their own.

#include <cstdint>

#include "hub/HubConnectionInfo.h"
#include "hub/ProtocolMsg.h"

class HubMessageContext {
public:
    virtual ~HubMessageContext() = default;

    // Fixed for the connection's life.
    virtual uint16_t connectionId() const = 0;
    // A consistent copy of the hub's identity, safe against a login or a
    // rename on another thread.
    virtual HubConnectionInfo connectionInfo() const = 0;

    // Queues a request for the hub. Any thread.
    virtual void sendToHub(ProtocolMsgPtr msg) = 0;
    // Hands a message to the client driver; freed when there is no driver.
    virtual void forwardToClientDriver(ProtocolMsgPtr msg) = 0;
    // Tells the client driver, when there is one, that this client releases
    // the device; before the hub is asked, so the driver hears of it first.
    virtual void stopUsingDevice(uint32_t address) = 0;
};
