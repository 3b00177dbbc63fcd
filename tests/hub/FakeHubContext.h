#pragma once
// A connection as the hub-message handlers see it, for tests without a hub:
// a fixed identity, and a record of what went to the hub, to the client
// driver and to the driver's release call, in order.

#include <mutex>
#include <string>
#include <vector>

#include "hub/HubMessageContext.h"

namespace hub_test {

class FakeHubContext : public HubMessageContext {
public:
    explicit FakeHubContext(uint16_t id = 7);

    uint16_t connectionId() const override { return info.connectionId; }
    HubConnectionInfo connectionInfo() const override { return info; }
    void sendToHub(ProtocolMsgPtr msg) override;
    void forwardToClientDriver(ProtocolMsgPtr msg) override;
    void stopUsingDevice(uint32_t address) override;

    // Whole messages as bytes.
    std::vector<std::string> sent() const;
    std::vector<std::string> forwarded() const;
    // "send <type>", "driver <type>", "release <address>" in call order.
    std::vector<std::string> calls() const;

    HubConnectionInfo info;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> sent_;
    std::vector<std::string> forwarded_;
    std::vector<std::string> calls_;
};

}  // namespace hub_test
