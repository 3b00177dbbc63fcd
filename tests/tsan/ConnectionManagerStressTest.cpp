// Threads that look connections up and use them (as the client driver's
// threads do) while the main thread makes connections and deletes the ones
// that end. Run under ThreadSanitizer (make tsan) as well as in the ordinary
// suite.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "core/records/ConnectionEvent.h"
#include "core/records/LookupStateChangePayload.h"
#include "hub/Connection.h"
#include "hub/ConnectionManager.h"
#include "hub/TCPTransport.h"
#include "tests/hub/TlsFixture.h"
#include "tests/support/BusHarness.h"

using namespace hub_test;
using namespace simhub;
using namespace testing_support;

namespace {

constexpr int HUBS = 4;
constexpr int ROUNDS = 4;
constexpr uint16_t HIGHEST_ID = HUBS * ROUNDS + 2;

using ConnectionManagerStress = TlsFixture;

// Uses every connection it finds the way the client driver does.
int useConnections(ConnectionManager& manager, const std::atomic<bool>& done) {
    int used = 0;
    while (!done) {
        for (uint16_t id = 1; id <= HIGHEST_ID; ++id) {
            std::shared_ptr<Connection> connection = manager.getConnection(id);
            if (!connection)
                continue;
            connection->queueMsg(ProtocolMsgPtr(newProtocolMsg(MSG_DRIVER_NOOP, 0)));
            static_cast<void>(connection->serverMajor.load());
            static_cast<void>(connection->getServerName());
            static_cast<void>(manager.getConnectionIpAsString(id));
            static_cast<void>(manager.getSslPeerInfoString(id));
            ++used;
        }
        static_cast<void>(manager.getConnectionCount());
    }
    return used;
}

TEST_F(ConnectionManagerStress, LookUpsWhileConnectionsComeAndGo) {
    app.configWriteString("/Settings/ClientId", "stress");
    app.configWriteInt("/Transport/KeepAlivePeriod", 1, false);
    // Plain hubs: every login is refused (no certificate), so connections
    // end by themselves as well as on request.
    std::vector<std::unique_ptr<SimulatedHub>> hubs;
    for (int i = 0; i < HUBS; ++i) {
        SimHubOptions options;
        options.tls = false;
        hubs.push_back(startHub(options));
    }
    MessageRecorder recorder({EVT_CONNECTION_CHANGED});
    std::atomic<ClientDriver*> noDriver{nullptr};
    auto manager = std::make_unique<ConnectionManager>(&app, &noDriver, HubFinders::Factory());

    std::atomic<bool> done{false};
    std::vector<std::future<int>> users;
    for (int i = 0; i < 3; ++i)
        users.push_back(
            std::async(std::launch::async, [&] { return useConnections(*manager, done); }));

    const auto ended = [&] {
        size_t count = 0;
        for (const ConnectionEvent& e : recorder.payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED))
            count += e.state == 5;
        return count;
    };
    for (int round = 0; round < ROUNDS; ++round) {
        for (const auto& hub : hubs) {
            LookupStateChangePayload report;
            report.transport = HandedOver<Transport>(
                std::make_unique<TCPTransport>(-1, &app, "127.0.0.1", hub->port(), false));
            report.name = wxString::Format("127.0.0.1:%u", hub->port());
            postMessage(EVT_HUB_FOUND, report);
        }
        pumpPending();
        // Every other round the connections are closed at once.
        if (round % 2 == 1)
            postMessageInt(EVT_CLOSE_CONNECTION, -1);
        ASSERT_TRUE(pumpUntil([&] {
            return ended() == static_cast<size_t>(HUBS * (round + 1)) &&
                   manager->getConnectionCount() == 0;
        }));
    }
    done = true;
    int used = 0;
    for (auto& user : users)
        used += user.get();
    EXPECT_GT(used, 0);

    MessageRecorder stopped({EVT_CONNECTION_MANAGER_STOPPED});
    postMessage(EVT_SHUTDOWN_CONNECTION_MANAGER);
    ASSERT_TRUE(stopped.waitFor(EVT_CONNECTION_MANAGER_STOPPED));
    manager.reset();
}

}  // namespace
