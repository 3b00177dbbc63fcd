#pragma once
// Real hub connections from the test process to simulated hubs on loopback
// (TLS, with the hubs' certificates pinned at first sight), so that the administration's requests
// and the hubs' answers travel the whole way: bus, protocol handler, socket, hub, and back.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Application.h"
#include "core/ClientDriver.h"
#include "hub/Connection.h"
#include "hub/ConnectionRegistry.h"
#include "hub/HiddenHubCheck.h"
#include "tests/support/BusHarness.h"
#include "tests/support/simhub/SimulatedHub.h"

namespace admin_test {

// A hub with administration: the given password, a certificate, and a
// serial and identity of its own (two hubs of one test must differ).
simhub::SimHubOptions adminHubOptions(const std::string& password, int number = 1);

class HubLinks {
public:
    explicit HubLinks(Application* application);
    // Closes every connection and waits for its end.
    ~HubLinks();
    HubLinks(const HubLinks&) = delete;
    HubLinks& operator=(const HubLinks&) = delete;

    // Connects with this id and pumps until the hub has seen the login
    // completed; false when that did not happen.
    bool connect(const simhub::SimulatedHub& hub, uint16_t id);
    // Starts a connection with this id to a hub on a loopback port.
    void open(uint16_t port, uint16_t id);

private:
    Application* application;
    testing_support::MessageRecorder recorder{{EVT_CONNECTION_CHANGED}};
    std::atomic<ClientDriver*> driverSlot{nullptr};
    std::unique_ptr<ConnectionRegistry> registry;
    std::vector<std::unique_ptr<Connection>> connections;
};

}  // namespace admin_test
