#pragma once
// The driver under test behind a real hub connection, in one process: a
// simulated hub over TLS on loopback and the client's connection to it,
// logged in, whose devices use the fixture's driver.

#include <atomic>
#include <memory>
#include <string>

#include "hub/Connection.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TempHome.h"
#include "tests/support/simhub/SimulatedHub.h"
#include "tests/usb/DriverFixture.h"

namespace usb_testing {

class HubConnectionFixture : public DriverFixture {
protected:
    // The connection's state once the hub has taken the login.
    static constexpr int32_t kLoggedIn = 1;

    // Starts the hub with `options` and the driver, and connects to the hub
    // as `clientId` until logged in (fatal failures otherwise).
    void connectToHub(const simhub::SimHubOptions& options, const std::string& clientId);

    testing_support::TempDir dir;
    testing_support::FakeApplication app{dir.path()};
    std::unique_ptr<simhub::SimulatedHub> hubServer;
    std::atomic<ClientDriver*> slot{nullptr};
    std::unique_ptr<Connection> connection;
};

}  // namespace usb_testing
