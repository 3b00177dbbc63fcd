#pragma once
// The client driver's way to the hub connections: the connection manager's
// connections, looked up by id for each request. The process has one
// manager; it is made at start and deleted after the driver.

#include <atomic>

#include "usb/HubLinks.h"

class ConnectionManager;

class ConnectionManagerLinks : public HubLinks {
public:
    // Main thread, before any driver is made.
    void setManager(ConnectionManager* manager) { manager_.store(manager); }

    std::optional<HubVersion> hubVersion(uint16_t connectionId) override;
    bool queueMsg(uint16_t connectionId, ProtocolMsgPtr msg) override;

private:
    std::atomic<ConnectionManager*> manager_{nullptr};
};
