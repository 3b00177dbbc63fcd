#pragma once
// Simulated hubs served from the test's own process (simhub::SimulatedHub)
// for a run of the built window: started with a failure that says why when
// one does not start, and their addresses as the window's settings take them.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/simhub/SimHubOptions.h"
#include "tests/support/simhub/SimulatedHub.h"

namespace app_test {

// The hub, serving on return; null, with a failure of the test that gives
// the reason, when it could not start.
std::unique_ptr<simhub::SimulatedHub> startSimulatedHub(const simhub::SimHubOptions& options);

// "127.0.0.1:<port>", where the hub listens.
std::string hubAddress(const simhub::SimulatedHub& hub);

// The hubs' addresses in their order, separated by commas, as the known hubs
// of the window's settings.
std::string hubAddresses(const std::vector<std::unique_ptr<simhub::SimulatedHub>>& hubs);

// A hub named `name` (serial "SIM-<name>") whose device "Locked Device"
// (address 1, group 1) is used only with the password "secret".
simhub::SimHubOptions lockedDeviceHub(const std::string& name);

}  // namespace app_test
