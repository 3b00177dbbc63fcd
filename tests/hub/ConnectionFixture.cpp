/*
 * Test doubles and a fixture for running connections against simulated hubs. RecordingDriver keeps
 * what connections hand to the driver side and lets a test wait for a count, and TestHiddenHubs
 * answers hidden-hub queries by host and port and can park such a query until the test releases
 * it. The fixture owns the settings, the registry and every connection it makes, reads state
 * changes from recorded EVT_CONNECTION_CHANGED messages, and at teardown closes each connection
 * not yet at state 5.
 */
#include "tests/hub/ConnectionFixture.h"

#include <algorithm>

#include "hub/TCPTransport.h"

using namespace testing_support;

namespace hub_test {

void RecordingDriver::driverTxPut(ProtocolMsgPtr msg, uint16_t connectionId) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        items.push_back({msgText(msg.get()), connectionId});
    }
    changed.notify_all();
}

std::vector<RecordingDriver::Handed> RecordingDriver::handed() const {
    std::lock_guard<std::mutex> lock(mutex);
    return items;
}

bool RecordingDriver::waitFor(size_t n, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    // True once at least n messages have arrived in total, counted over all connections.
    return changed.wait_for(lock, deadline, [&] { return items.size() >= n; });
}

bool TestHiddenHubs::isHubHidden(const wxString& host, uint32_t port, bool byName) {
    std::unique_lock<std::mutex> lock(mutex);
    // Queries not made by name are never treated as hidden.
    if (!byName)
        return false;
    if (holding) {
        // Sets the flag that waitForHeldQuery watches, then blocks the querying thread until
        // release clears holding.
        queryHeld = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
    }
    return hiddenNames.count(host.utf8_string() + ":" + std::to_string(port)) != 0;
}

void TestHiddenHubs::hideByName(const std::string& host, uint32_t port) {
    std::lock_guard<std::mutex> lock(mutex);
    hiddenNames.insert(host + ":" + std::to_string(port));
}

void TestHiddenHubs::holdNameQueries() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = true;
}

void TestHiddenHubs::release() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
    }
    changed.notify_all();
}

bool TestHiddenHubs::waitForHeldQuery(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, deadline, [this] { return queryHeld; });
}

simhub::SimHubOptions hubOptions() {
    // Built once per process and shared by every options object, so the 2048-bit key is generated
    // only once.
    static const simhub::SimCertificate certificate = simhub::makeSimCertificate(2048, "SimHub");
    simhub::SimHubOptions options;
    options.certificatePem = certificate.certificatePem;
    options.keyPem = certificate.keyPem;
    return options;
}

ConnectionFixture::ConnectionFixture() {
    app.configWriteString("/Settings/ClientId", "test-client");
    // Small keep-alive and timeout values and a 100 ms close delay after a connect error, written
    // before any connection is made.
    app.configWriteInt("/Transport/KeepAlivePeriod", 1, false);
    app.configWriteInt("/Transport/KeepAliveTimeout", 3, false);
    app.configWriteInt("/Transport/NotReadingTimeout", 3, false);
    app.configWriteInt("/Transport/ConnectErrorCloseDelayMs", 100, false);
    auto hidden = std::make_unique<TestHiddenHubs>();
    // The registry owns the object; this pointer lets the test drive it and stays valid as long as
    // the registry lives.
    hiddenHubs = hidden.get();
    registry = std::make_unique<ConnectionRegistry>(std::move(hidden));
}

ConnectionFixture::~ConnectionFixture() {
    // Runs first so that no connection thread stays parked in isHubHidden while the connections
    // are closed.
    hiddenHubs->release();
    for (const auto& connection : connections) {
        const std::vector<int> seen = states(connection->connectionId);
        // 5 is the state closeAndWait waits for; a connection whose latest recorded state is
        // already 5 is not closed again.
        if (seen.empty() || seen.back() != 5) {
            EXPECT_TRUE(closeAndWait(connection->connectionId)) << connection->connectionId;
        }
    }
    connections.clear();
    // Processes messages posted while the connections closed and were destroyed.
    pumpPending();
}

Connection& ConnectionFixture::connectTo(const simhub::SimulatedHub& hub, uint16_t id,
                                         std::shared_ptr<ThreadBudget> threads) {
    return adopt(
        std::make_unique<TCPTransport>(-1, &app, "127.0.0.1", hub.port(), hub.options().tls), id,
        std::move(threads));
}

Connection& ConnectionFixture::adopt(std::unique_ptr<Transport> transport, uint16_t id,
                                     std::shared_ptr<ThreadBudget> threads) {
    // Each connection sits behind a unique_ptr, so the returned reference stays valid when the
    // vector grows, until teardown.
    connections.push_back(std::make_unique<Connection>(std::move(transport), &app, id, &driverSlot,
                                                       registry.get(), std::move(threads)));
    return *connections.back();
}

std::vector<ConnectionEvent> ConnectionFixture::events(uint16_t id) const {
    std::vector<ConnectionEvent> out;
    for (const ConnectionEvent& event :
         recorder.payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED)) {
        if (event.connectionId == id)
            out.push_back(event);
    }
    return out;
}

std::vector<int> ConnectionFixture::states(uint16_t id) const {
    std::vector<int> out;
    for (const ConnectionEvent& event : events(id))
        out.push_back(event.state);
    return out;
}

ConnectionEvent ConnectionFixture::lastEvent(uint16_t id) const {
    const std::vector<ConnectionEvent> all = events(id);
    return all.empty() ? ConnectionEvent() : all.back();
}

bool ConnectionFixture::waitForState(uint16_t id, int state, std::chrono::milliseconds deadline) {
    return pumpUntil(
        [&] {
            const std::vector<int> seen = states(id);
            // Any recorded occurrence counts, not only the latest: states 1, 5, 2 satisfy a wait
            // for 5.
            return std::find(seen.begin(), seen.end(), state) != seen.end();
        },
        deadline);
}

bool ConnectionFixture::closeAndWait(uint16_t id, std::chrono::milliseconds deadline) {
    postMessageInt(EVT_CLOSE_CONNECTION, id);
    return waitForState(id, 5, deadline);
}

}  // namespace hub_test
