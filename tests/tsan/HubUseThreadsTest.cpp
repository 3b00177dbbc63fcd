// The hub's answers handled on a connection's receive thread while the main
// thread sends it requests and renames the hub: the record of outstanding
// requests, the hub's identity and the hand-over to the client driver are
// shared between the two. Run under ThreadSanitizer (make tsan) as well as in
// the ordinary suite.

#include <gtest/gtest.h>

#include <thread>

#include "core/UseRequests.h"
#include "core/records/DeviceEvent.h"
#include "hub/Connection.h"
#include "tests/hub/ConnectionFixture.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace hub_test;
using namespace simhub;
using namespace testing_support;

namespace {

constexpr uint32_t DEVICES = 12;
constexpr int ROUNDS = 3;
constexpr int RENAMES = 200;

using HubUseThreads = ConnectionFixture;

TEST_F(HubUseThreads, RequestsAndAnswersCrossWhileTheHubIsRenamed) {
    SimHubOptions options = hubOptions();
    for (uint32_t address = 1; address <= DEVICES; ++address) {
        SimDevice device;
        device.address = address;
        options.devices.push_back(device);
    }
    std::unique_ptr<SimulatedHub> hub = startHub(options);
    MessageRecorder answers({EVT_DEVICE_BIND_ACK, EVT_DEVICE_UNBIND_ACK, EVT_DEVICE_CHANGED});
    connectTo(*hub, 7);
    ASSERT_TRUE(waitForState(7, 1));

    // The hub renames itself again and again while the records come and go.
    std::thread renamer([&] {
        for (int i = 0; i < RENAMES; ++i) {
            ProtocolMsgPtr change(newProtocolMsg(MSG_SERVER_CONFIG_CHANGE, 187));
            setMsgTextField(change.get(), 33, 128, "Hub " + std::to_string(i % 7));
            hub->sendToAll(change.get());
            std::this_thread::yield();
        }
    });
    bool answered = true;
    for (int round = 0; answered && round < ROUNDS; ++round) {
        for (uint32_t address = 1; address <= DEVICES; ++address)
            postMessage(EVT_PERFORM_USE_DEVICE, qualifiedAddress(address, 7));
        answered = answers.waitFor(EVT_DEVICE_BIND_ACK, (round + 1) * DEVICES);
        for (uint32_t address = 1; address <= DEVICES; ++address)
            postMessage(EVT_PERFORM_STOP_USING_DEVICE, qualifiedAddress(address, 7));
        answered = answered && answers.waitFor(EVT_DEVICE_UNBIND_ACK, (round + 1) * DEVICES);
    }
    renamer.join();
    ASSERT_TRUE(answered);

    // Every bind was answered once and every answer acted on: each bound and
    // released device went to the driver.
    EXPECT_TRUE(driver.waitFor(2 * ROUNDS * DEVICES));
    EXPECT_EQ(driver.handed().size(), size_t{2 * ROUNDS * DEVICES});
    for (const DeviceEvent& record : answers.payloads<DeviceEvent>(EVT_DEVICE_CHANGED)) {
        EXPECT_EQ(record.serverSerial, "SIM-0001");
        EXPECT_EQ(record.connectionUUID, hub->options().uuid);
    }
}

}  // namespace
