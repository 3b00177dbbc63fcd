// The connection manager on the real bus with simulated hubs: hub reports
// becoming connections with their own ids, reports it drops, hubs that wait
// for room in the thread budget, requests that close connections, its
// refresh ticks and its shut-down.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "core/ThreadBudget.h"
#include "core/payloads/HostPortPayload.h"
#include "core/records/LookupStateChangePayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "hub/Connection.h"
#include "hub/ConnectionManager.h"
#include "hub/ConnectionRegistry.h"
#include "hub/TCPTransport.h"
#include "tests/hub/ConnectionFixture.h"
#include "tests/support/LogCapture.h"

using namespace hub_test;
using namespace simhub;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// Finders that only note what the manager does with them.
struct FinderRecord {
    int unbound = 0;
    bool deleted = false;
};

class RecordedFinders : public HubFinders {
public:
    explicit RecordedFinders(FinderRecord* record) : record(record) {}
    ~RecordedFinders() override { record->deleted = true; }
    void unbindEvents() override { ++record->unbound; }

private:
    FinderRecord* record;
};

// A transport whose name look-up hangs until the test lets it go, as a
// resolver that does not answer would.
class HangingLookupTransport : public TestTransport {
public:
    HangingLookupTransport(Application* application, uint32_t port, std::shared_future<void> go,
                           std::promise<void>* entered)
        : TestTransport(-1, application, "127.0.0.1", port, true),
          go(std::move(go)),
          entered(entered) {}

protected:
    int lookupAddresses(const wxString& service, std::vector<ResolvedAddress>* out,
                        bool* isMac) override {
        entered->set_value();
        go.wait();
        return TestTransport::lookupAddresses(service, out, isMac);
    }

private:
    std::shared_future<void> go;
    std::promise<void>* entered;
};

class ConnectionManagerTest : public TlsFixture {
protected:
    ConnectionManagerTest() {
        app.configWriteString("/Settings/ClientId", "test-client");
        app.configWriteInt("/Transport/KeepAlivePeriod", 1, false);
        app.configWriteInt("/Transport/KeepAliveTimeout", 3, false);
    }

    ~ConnectionManagerTest() override {
        if (manager) {
            EXPECT_TRUE(shutDown());
        }
    }

    void makeManager(std::shared_ptr<ThreadBudget> threads = ThreadBudget::process()) {
        HubFinders::Factory parts;
        parts.makeLookupServices = [this](Application*) {
            return std::make_unique<RecordedFinders>(&finders);
        };
        manager = std::make_unique<ConnectionManager>(&app, &driverSlot, parts, std::move(threads));
    }

    // A finder's report of a hub under an address text.
    static void report(const wxString& name, std::unique_ptr<Transport> transport) {
        LookupStateChangePayload payload;
        payload.transport = HandedOver<Transport>(std::move(transport));
        payload.name = name;
        postMessage(EVT_HUB_FOUND, payload);
    }
    void reportHub(const SimulatedHub& hub, const wxString& host = "127.0.0.1") {
        report(wxString::Format("%s:%u", host, hub.port()),
               std::make_unique<TCPTransport>(-1, &app, host, hub.port(), hub.options().tls));
    }

    std::vector<int> states(uint16_t id) const {
        std::vector<int> out;
        for (const ConnectionEvent& e :
             recorder.payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED)) {
            if (e.connectionId == id)
                out.push_back(e.state);
        }
        return out;
    }
    bool reached(uint16_t id, int state) const {
        const std::vector<int> seen = states(id);
        return std::find(seen.begin(), seen.end(), state) != seen.end();
    }

    // Runs the manager's shut-down to its end and deletes it.
    bool shutDown(std::chrono::milliseconds bound = kDefaultDeadline) {
        postMessage(EVT_SHUTDOWN_CONNECTION_MANAGER);
        const bool stopped = recorder.waitFor(EVT_CONNECTION_MANAGER_STOPPED, 1, bound);
        manager.reset();
        pumpPending();
        return stopped;
    }

    MessageRecorder recorder{{EVT_CONNECTION_CHANGED, EVT_CLOSE_CONNECTION, EVT_REFRESH,
                              EVT_LOOKUP_STATE_CONTROL, EVT_CONNECTION_MANAGER_STOPPED}};
    RecordingDriver driver;
    std::atomic<ClientDriver*> driverSlot{&driver};
    FinderRecord finders;
    std::unique_ptr<ConnectionManager> manager;
};

TEST_F(ConnectionManagerTest, EachHubGetsOneConnectionWithItsOwnId) {
    auto hubA = startHub(hubOptions());
    SimHubOptions optionsB = hubOptions();
    optionsB.serial = "SIM-0002";
    auto hubB = startHub(optionsB);
    makeManager();

    reportHub(*hubA);
    ASSERT_TRUE(pumpUntil([&] { return reached(1, 1); }));
    // Again, under the same address text and under another text for the
    // same host and port: no second connection.
    reportHub(*hubA);
    report("hub-a", std::make_unique<TCPTransport>(-1, &app, "127.0.0.1", hubA->port(), true));
    reportHub(*hubB);
    ASSERT_TRUE(pumpUntil([&] { return reached(2, 1); }));
    EXPECT_EQ(manager->getConnectionCount(), 2);
    EXPECT_TRUE(states(3).empty());

    std::shared_ptr<Connection> first = manager->getConnection(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getPort(), hubA->port());
    EXPECT_EQ(first->getServerSerial(), "SIM-0001");
    EXPECT_EQ(manager->getConnectionIpAsString(2), "127.0.0.1");
    EXPECT_EQ(manager->getSslPeerInfoString(1), "SSL Subject:/CN=SimHub ,Issuer:/CN=SimHub");
    EXPECT_FALSE(manager->getConnection(3));
    EXPECT_EQ(manager->getConnectionIpAsString(3), "");
    EXPECT_EQ(manager->getSslPeerInfoString(3), "");

    // The same hub under another host name is another connection, until its
    // login shows the hub's identity taken: it ends and leaves the manager.
    reportHub(*hubA, "localhost");
    ASSERT_TRUE(pumpUntil([&] { return reached(3, 5); }));
    EXPECT_FALSE(manager->getConnection(3));
    EXPECT_EQ(manager->getConnectionCount(), 2);
    EXPECT_EQ(states(1).back(), 1);
}

TEST_F(ConnectionManagerTest, IdsSkipZeroAndIdsInUse) {
    struct Case {
        const char* what;
        uint16_t start;
        std::set<uint16_t> inUse;
        bool found;
        uint16_t id;
    };
    std::set<uint16_t> all;
    for (uint32_t id = 1; id <= UINT16_MAX; ++id)
        all.insert(static_cast<uint16_t>(id));
    const Case cases[] = {
        {"first", 1, {}, true, 1},
        {"next", 2, {1}, true, 2},
        {"last before the wrap", 65535, {}, true, 65535},
        {"0 is never given", 0, {}, true, 1},
        {"after the wrap, ids in use are skipped", 65535, {65535, 1, 2}, true, 3},
        {"every id in use", 7, all, false, 0},
    };
    for (const Case& c : cases) {
        uint16_t id = 0;
        EXPECT_EQ(
            ConnectionRegistry::pickFreeId(
                c.start, [&](uint16_t candidate) { return c.inUse.count(candidate) != 0; }, &id),
            c.found)
            << c.what;
        if (c.found) {
            EXPECT_EQ(id, c.id) << c.what;
        }
    }
}

TEST_F(ConnectionManagerTest, NoHubIsConnectedWithoutAClientId) {
    app.configWriteString("/Settings/ClientId", "");
    auto hub = startHub(hubOptions());
    makeManager();
    reportHub(*hub);
    pumpPending();
    EXPECT_EQ(manager->getConnectionCount(), 0);
    EXPECT_EQ(hub->acceptedCount(), 0u);
}

TEST_F(ConnectionManagerTest, RequestsCloseTheConnectionsTheyName) {
    auto hub = startHub(hubOptions());
    makeManager();
    reportHub(*hub);
    ASSERT_TRUE(pumpUntil([&] { return reached(1, 1); }));

    // Hiding another hub closes nothing.
    postMessage(EVT_HIDE_HUB, HostPortPayload("127.0.0.1", hub->port() + 1));
    pumpPending();
    EXPECT_EQ(recorder.count(EVT_CLOSE_CONNECTION), 0u);
    postMessage(EVT_REMOVE_KNOWN_HUB, HostPortPayload("127.0.0.1", hub->port()));
    ASSERT_TRUE(pumpUntil([&] { return reached(1, 5); }));
    ASSERT_EQ(recorder.count(EVT_CLOSE_CONNECTION), 1u);
    EXPECT_EQ(recorder.of(EVT_CLOSE_CONNECTION)[0].intValue(), 1);

    // A new client id closes every connection.
    reportHub(*hub);
    ASSERT_TRUE(pumpUntil([&] { return reached(2, 1); }));
    postMessage(EVT_CLIENT_ID_CHANGED);
    ASSERT_TRUE(pumpUntil([&] { return reached(2, 5); }));
    const auto closes = recorder.of(EVT_CLOSE_CONNECTION);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[1].intValue(), -1);
    EXPECT_EQ(manager->getConnectionCount(), 0);
}

// Connections take their threads' room in the budget before they start; a
// hub that finds none waits, is said to wait once, and is tried again until
// a connection's room comes back. One that is removed meanwhile waits no
// more.
TEST_F(ConnectionManagerTest, HubsBeyondTheThreadBudgetWaitAndAreTriedAgain) {
    app.configWriteInt("/Transport/ThreadWaitRetryMs", 50, false);
    // Room for two connections besides what the rest keeps.
    const auto budget = std::make_shared<ThreadBudget>(4 * Connection::kThreads);
    std::vector<std::unique_ptr<SimulatedHub>> hubs;
    for (int i = 1; i <= 4; ++i) {
        SimHubOptions options = hubOptions();
        options.serial = "SIM-000" + std::to_string(i);
        hubs.push_back(startHub(options));
    }
    const auto waitLine = [&](size_t hub) {
        return wxString::Format("Cannot start the threads of a connection to hub 127.0.0.1:%u",
                                hubs[hub]->port());
    };
    LogCapture log;
    makeManager(budget);
    for (const auto& hub : hubs)
        reportHub(*hub);
    ASSERT_TRUE(pumpUntil([&] { return reached(1, 1) && reached(2, 1); }));
    ASSERT_TRUE(pumpUntil([&] { return log.contains(waitLine(3)); })) << log.text();
    EXPECT_TRUE(log.contains(wxLOG_Warning, waitLine(2))) << log.text();
    EXPECT_EQ(manager->getConnectionCount(), 2);
    EXPECT_EQ(budget->used(), 2 * Connection::kThreads);

    // Reported again and tried again, the waiting hubs are not said to wait
    // again; none of them has been connected.
    reportHub(*hubs[2]);
    pumpFor(500ms);
    size_t waitLines = 0;
    for (const LogCapture::Record& record : log.records())
        waitLines += record.text.Contains("Cannot start the");
    EXPECT_EQ(waitLines, 2u) << log.text();
    EXPECT_EQ(hubs[2]->acceptedCount() + hubs[3]->acceptedCount(), 0u);

    // The fourth is removed while it waits; the first's room goes to the
    // third.
    postMessage(EVT_REMOVE_KNOWN_HUB, HostPortPayload("127.0.0.1", hubs[3]->port()));
    postMessage(EVT_REMOVE_KNOWN_HUB, HostPortPayload("127.0.0.1", hubs[0]->port()));
    ASSERT_TRUE(pumpUntil([&] { return reached(1, 5) && reached(3, 1); }));
    postMessage(EVT_REMOVE_KNOWN_HUB, HostPortPayload("127.0.0.1", hubs[1]->port()));
    ASSERT_TRUE(pumpUntil([&] { return reached(2, 5); }));
    pumpFor(300ms);
    EXPECT_EQ(hubs[3]->acceptedCount(), 0u);
    EXPECT_EQ(manager->getConnectionCount(), 1);
}

TEST_F(ConnectionManagerTest, ShutDownEndsAConnectionStuckInItsHandshake) {
    // Only the shut-down itself can end the handshake this fast.
    app.configWriteInt("/Transport/HandshakeTimeoutMs", 120000, false);
    SimHubOptions options = hubOptions();
    options.fault = SimHubFault::StallHandshake;
    auto hub = startHub(options);
    makeManager();
    reportHub(*hub);
    ASSERT_TRUE(pumpUntil([&] { return reached(1, 3); }));
    ASSERT_TRUE(hub->waitForAccepted(1));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(shutDown(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(reached(1, 5));
    // The finders were told to stop, then unbound and deleted.
    const auto controls = recorder.payloads<LookupStateControlEvent>(EVT_LOOKUP_STATE_CONTROL);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].serviceName, "");
    EXPECT_EQ(controls[0].command, LOOKUP_STOP);
    EXPECT_EQ(finders.unbound, 1);
    EXPECT_TRUE(finders.deleted);
}

TEST_F(ConnectionManagerTest, ShutDownWaitsForConnectionsOnlyWithinItsBound) {
    app.configWriteInt("/Transport/ShutdownWaitMs", 300, false);
    auto hub = startHub(hubOptions());
    makeManager();
    std::promise<void> go;
    std::promise<void> entered;
    report("127.0.0.1:1", std::make_unique<HangingLookupTransport>(
                              &app, hub->port(), go.get_future().share(), &entered));
    std::future<void> lookingUp = entered.get_future();
    ASSERT_TRUE(pumpUntil([&] { return lookingUp.wait_for(0s) == std::future_status::ready; }));

    LogCapture log;
    ASSERT_TRUE(shutDown(10s));
    EXPECT_TRUE(
        log.contains(wxLOG_Warning, "Hub connections still open 300 ms after the shut-down began"))
        << log.text();
    EXPECT_TRUE(log.contains(wxLOG_Error, "1 hub connections had not ended at shut-down"))
        << log.text();
    // Once its look-up returns, the connection ends by itself; what it uses
    // is still there although the manager has gone.
    go.set_value();
    ASSERT_TRUE(pumpUntil([&] { return reached(1, 5); }));
}

TEST_F(ConnectionManagerTest, RefreshTicksOnlyWithAPeriod) {
    app.configWriteInt("/General/AutoRefreshLookupPeriod", 1, false);
    makeManager();
    // The tick (EVT_AUTO_REFRESH, which the manager takes) asks the
    // controller to refresh.
    ASSERT_TRUE(recorder.waitFor(EVT_REFRESH));
    ASSERT_TRUE(shutDown());

    for (long period : {0L, -5L}) {
        recorder.clear();
        app.configWriteString("/General/AutoRefreshLookupPeriod", wxString::Format("%ld", period));
        makeManager();
        pumpFor(300ms);
        EXPECT_EQ(recorder.count(EVT_REFRESH), 0u) << period;
        ASSERT_TRUE(shutDown()) << period;
    }
}

}  // namespace
