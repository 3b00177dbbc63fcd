#pragma once
// A fixture for tests of hub connections against the simulated hub: short
// keep-alive settings, a client id, a registry whose hidden-hub answers the
// test controls, a client driver that records what it is handed, and a
// recorder of the connection reports on the bus.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/ClientDriver.h"
#include "core/ThreadBudget.h"
#include "core/records/ConnectionEvent.h"
#include "hub/Connection.h"
#include "hub/ConnectionRegistry.h"
#include "hub/HiddenHubCheck.h"
#include "tests/hub/TlsFixture.h"
#include "tests/support/BusHarness.h"
#include "tests/support/WaitUntil.h"

namespace hub_test {

// A client driver that keeps a copy of every message it is handed.
class RecordingDriver : public ClientDriver {
public:
    struct Handed {
        std::string bytes;
        uint16_t connectionId;
    };

    bool start() override { return true; }
    unsigned getAttachedDeviceCount() override { return 0; }
    void driverTxPut(ProtocolMsgPtr msg, uint16_t connectionId) override;

    std::vector<Handed> handed() const;
    // Waits (without pumping) until n messages were handed over.
    bool waitFor(size_t n, std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Handed> items;
};

// Hidden-hub answers of the test's choosing; name queries can be held until
// the test releases them, to keep a connection in its first state.
class TestHiddenHubs : public HiddenHubCheck {
public:
    bool isHubHidden(const wxString& host, uint32_t port, bool byName) override;
    void hideByName(const std::string& host, uint32_t port);
    void holdNameQueries();
    void release();
    bool waitForHeldQuery(std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> hiddenNames;
    bool holding = false;
    bool queryHeld = false;
};

// One RSA-2048 hub certificate per test program: hubs start without
// generating a key each.
simhub::SimHubOptions hubOptions();

class ConnectionFixture : public TlsFixture {
protected:
    ConnectionFixture();
    // Ends every connection still running, then lets them go.
    ~ConnectionFixture() override;

    // A connection with this id to the hub (TLS unless the hub is plain);
    // threads: its share of a thread budget (null: the process's budget).
    Connection& connectTo(const simhub::SimulatedHub& hub, uint16_t id,
                          std::shared_ptr<ThreadBudget> threads = nullptr);
    // A connection over a transport of the test's making.
    Connection& adopt(std::unique_ptr<Transport> transport, uint16_t id,
                      std::shared_ptr<ThreadBudget> threads = nullptr);

    std::vector<ConnectionEvent> events(uint16_t id) const;
    std::vector<int> states(uint16_t id) const;
    ConnectionEvent lastEvent(uint16_t id) const;
    bool waitForState(uint16_t id, int state,
                      std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    // Posts a close request for the connection and waits for its end.
    bool closeAndWait(uint16_t id,
                      std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);

    testing_support::MessageRecorder recorder{
        {EVT_CONNECTION_CHANGED, EVT_CLOSE_CONNECTION, EVT_CONNECTION_LATENCY_STATISTIC}};
    RecordingDriver driver;
    std::atomic<ClientDriver*> driverSlot{&driver};
    TestHiddenHubs* hiddenHubs;  // owned by the registry
    std::unique_ptr<ConnectionRegistry> registry;
    std::vector<std::unique_ptr<Connection>> connections;
};

}  // namespace hub_test
