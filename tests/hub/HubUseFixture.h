#pragma once
// End to end: the client's model on the real bus (a LocalApplication with its
// configuration file in a private HOME) and real connections over TLS to
// simulated hubs, so that records, requests and answers travel the whole
// way. A recording client driver stands for the USB side.

#include <memory>
#include <string>
#include <vector>

#include "hub/Connection.h"
#include "tests/core/ModelFixture.h"
#include "tests/hub/ConnectionFixture.h"
#include "tests/support/simhub/SimulatedHub.h"

namespace hub_test {

class HubUseTest : public testing_support::ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // What every test needs in the configuration: a client id and a
    // ready-made client certificate. Again after a configuration reset.
    void setClientKeys();

    // Hub "Hub7" with serial "SER7" unless the options say otherwise.
    static simhub::SimHubOptions hubWith(std::vector<simhub::SimGroup> groups,
                                         std::vector<simhub::SimDevice> devices);
    simhub::SimulatedHub& startHub(simhub::SimHubOptions options);
    // Starts a connection with this id to the hub.
    Connection& open(simhub::SimulatedHub& hub, uint16_t id);
    // Opens and waits until the model has the hub's records (as many
    // devices and groups as the hub had).
    Connection& connect(simhub::SimulatedHub& hub, uint16_t id);
    bool waitForEnd(uint16_t id);
    // Asks the connection to close, waits for its end and lets it go.
    void disconnect(uint16_t id);

    // "d6:1 d5:2(nick)|g1:2": the model's devices, then groups, of one
    // connection in list order (with their nicknames); "" when the model
    // has no such connection.
    std::string summary(uint16_t id);
    bool waitForSummary(uint16_t id, const std::string& expected);
    // Waits until n messages of the id were recorded on the bus.
    bool waitForPosted(int messageId, size_t n = 1);
    // Types of the messages handed to the client driver by that connection.
    std::vector<int> handedTypes(uint16_t id) const;

    RecordingDriver usbSide;
    std::atomic<ClientDriver*> driverSlot{&usbSide};
    std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs;
    std::vector<std::unique_ptr<Connection>> connections;
};

}  // namespace hub_test
