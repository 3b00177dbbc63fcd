#pragma once
// The hub-message handlers' view of a Connection: its id and identity, its
// send queue, and the application's client-driver slot, which is read afresh
// at every hand-over since a driver may come or go meanwhile.

#include <atomic>

#include "hub/HubMessageContext.h"

class ClientDriver;
class Connection;

class ConnectionHubContext : public HubMessageContext {
public:
    ConnectionHubContext(Connection& connection, std::atomic<ClientDriver*>* clientDriverRef);

    uint16_t connectionId() const override;
    HubConnectionInfo connectionInfo() const override;
    void sendToHub(ProtocolMsgPtr msg) override;
    void forwardToClientDriver(ProtocolMsgPtr msg) override;
    void stopUsingDevice(uint32_t address) override;

private:
    Connection& connection_;
    std::atomic<ClientDriver*>* const clientDriverRef_;
};
