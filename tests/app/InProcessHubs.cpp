/*
 * Helpers that start simulated hubs inside the test process, write their loopback addresses as one
 * comma-separated list, and build the options of a hub whose one device needs a password.
 */
#include "tests/app/InProcessHubs.h"

#include <gtest/gtest.h>

namespace app_test {

std::unique_ptr<simhub::SimulatedHub> startSimulatedHub(const simhub::SimHubOptions& options) {
    std::string error;
    std::unique_ptr<simhub::SimulatedHub> hub = simhub::SimulatedHub::start(options, &error);
    // A hub that fails to start is only a non-fatal failure, so callers get null and must check
    // it.
    EXPECT_TRUE(hub) << error;
    return hub;
}

std::string hubAddress(const simhub::SimulatedHub& hub) {
    return "127.0.0.1:" + std::to_string(hub.port());
}

std::string hubAddresses(const std::vector<std::unique_ptr<simhub::SimulatedHub>>& hubs) {
    std::string addresses;
    for (const auto& hub : hubs)
        addresses += (addresses.empty() ? "" : ",") + hubAddress(*hub);
    return addresses;
}

simhub::SimHubOptions lockedDeviceHub(const std::string& name) {
    simhub::SimHubOptions options;
    options.name = name;
    options.serial = "SIM-" + name;
    simhub::SimGroup group;
    group.group = 1;
    options.groups.push_back(group);
    simhub::SimDevice device;
    // The device joins group 1, the one group added above.
    device.group = 1;
    device.product = "Locked Device";
    device.password = "secret";
    options.devices.push_back(device);
    return options;
}

}  // namespace app_test
