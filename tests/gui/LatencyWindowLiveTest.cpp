// The latency window opened from the window's menu while a real hub
// connection (to the simulated hub, over TLS, with a keep-alive every
// second) runs: the graph follows the connection's pings as they come.

#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "core/records/ConnectionEvent.h"
#include "gui/GUIController.h"
#include "gui/LatencyGraph.h"
#include "gui/MainWindowView.h"
#include "gui/StatisticsViewer.h"
#include "hub/Connection.h"
#include "hub/ConnectionRegistry.h"
#include "hub/HiddenHubCheck.h"
#include "hub/TCPTransport.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace testing_support;

namespace {

// The one id this test gives its Connection. The same id is sent with EVT_CLOSE_CONNECTION, looked
// up among the window's connection items and used as the key into the graph's entries, so all of
// these must agree.
constexpr uint16_t kConnectionId = 1;

// Answers false for every hub, so the registry hides none and the connection to the simulated hub
// stays visible to the window and the graph.
class NoHiddenHubs : public HiddenHubCheck {
public:
    bool isHubHidden(const wxString&, uint32_t, bool) override { return false; }
};

class LatencyWindowLiveTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Ignores SIGPIPE, so that writing to a socket the hub has already closed does not end the
        // whole test process.
        simhub::ignoreSigpipe();
        app = std::make_unique<PeerApplication>(wxString::FromUTF8(home.path()));
        app->configWriteString("/Settings/ClientId", "test-client");
        // A keep-alive every second makes pings, and so latency samples, arrive quickly enough for
        // the test's waits to see several of them.
        app->configWriteInt("/Transport/KeepAlivePeriod", 1, false);
        app->configWriteInt("/Transport/KeepAliveTimeout", 10, false);
        const std::string clientCertificate = home.file("client.pem");
        ASSERT_TRUE(simhub::writeClientCertificateFile(clientCertificate,
                                                       simhub::makeSimCertificate(2048, "client")));
        app->configWriteString("/General/SSLClientCert", wxString::FromUTF8(clientCertificate));

        window = std::make_unique<GUIController>("MemoryLog", app.get(), false);
        ASSERT_TRUE(window->hasFrame());

        simhub::SimHubOptions options;
        const simhub::SimCertificate hubCertificate = simhub::makeSimCertificate(2048, "SimHub");
        options.certificatePem = hubCertificate.certificatePem;
        options.keyPem = hubCertificate.keyPem;
        std::string error;
        hub = simhub::SimulatedHub::start(options, &error);
        ASSERT_TRUE(hub) << error;
        registry = std::make_unique<ConnectionRegistry>(std::make_unique<NoHiddenHubs>());
        // The connection holds raw pointers to driverSlot and the registry, so both must outlive
        // it. TearDown resets the connection before the registry, and driverSlot is declared
        // before the connection, so it is destroyed after it.
        connection = std::make_unique<Connection>(
            std::make_unique<TCPTransport>(-1, app.get(), "127.0.0.1", hub->port(), true),
            app.get(), kConnectionId, &driverSlot, registry.get());
    }

    // The teardown order matters. The connection is closed and destroyed before the registry and
    // the hub it uses. The window is stopped before it is reset. settleWindows lets pending window
    // destruction run before the application the window was given goes away.
    void TearDown() override {
        if (connection) {
            closeConnection();
            connection.reset();
        }
        registry.reset();
        hub.reset();
        if (window) {
            window->stop();
            window.reset();
        }
        settleWindows();
        app.reset();
        GuiTest::TearDown();
    }

    // The latest state the connection reported, -1 before any.
    int state() const {
        // The recorder hears only EVT_CONNECTION_CHANGED, and the last payload wins. With one
        // connection in the test, this is that connection's current state.
        const auto events = recorder.payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED);
        return events.empty() ? -1 : events.back().state;
    }

    void closeConnection() {
        // Returns early if the connection is already closed, so that TearDown after a test that
        // closed it posts no second close request.
        if (state() == 5)
            return;
        postMessageInt(EVT_CLOSE_CONNECTION, kConnectionId);
        // EXPECT rather than ASSERT, so that a close that never completes still lets TearDown go
        // on releasing everything.
        EXPECT_TRUE(pumpUntil([&] { return state() == 5; }));
    }

    void menu(const char* item) {
        // Builds the command a menu choice would send, with the menu item's XRC id, and processes
        // it synchronously through the frame's own handler.
        wxCommandEvent event(wxEVT_MENU, XRCID(item));
        event.SetEventObject(window->view().frame());
        window->view().frame()->GetEventHandler()->ProcessEvent(event);
    }

    LatencyGraph* graph() const {
        // Null while no latency window is open, so callers can poll it before the window exists.
        return window->view().latencyWindow() ? window->view().latencyWindow()->graph() : nullptr;
    }

    // Samples of the connection in the open graph (not zero), oldest first.
    std::vector<float> samples() const {
        std::vector<float> out;
        if (!graph())
            return out;
        const auto& entries = graph()->getEntries();
        const auto it = entries.find(kConnectionId);
        if (it == entries.end())
            return out;
        // Places that have not yet received a ping hold zero and are skipped. After three pings
        // only places 27 to 29 are non-zero, so three values come back, in array order.
        for (float latency : it->second.latencies) {
            if (latency != 0)
                out.push_back(latency);
        }
        return out;
    }

    TempDir home;
    MessageRecorder recorder{{EVT_CONNECTION_CHANGED}};
    std::unique_ptr<PeerApplication> app;
    std::unique_ptr<GUIController> window;
    std::unique_ptr<simhub::SimulatedHub> hub;
    std::atomic<ClientDriver*> driverSlot{nullptr};
    std::unique_ptr<ConnectionRegistry> registry;
    std::unique_ptr<Connection> connection;
};

TEST_F(LatencyWindowLiveTest, TheMenuOpensOneWindowThatFollowsThePings) {
    // The connection must reach state 1 before the window lists it and before any ping arrives.
    ASSERT_TRUE(pumpUntil([&] { return state() == 1; }));
    ASSERT_TRUE(window->findConnectionItem(kConnectionId).IsOk());

    menu("menuLatencyGraph");
    ASSERT_TRUE(pumpUntil([&] { return window->view().latencyWindow() != nullptr; }));
    StatisticsViewer* viewer = window->view().latencyWindow();
    ASSERT_TRUE(waitShown(viewer));
    EXPECT_EQ(viewer->GetParent(), window->view().frame());
    EXPECT_EQ(viewer->GetTitle(), "Statistics");

    // The pings of the running connection arrive one by one, each shifting
    // the line by one place.
    ASSERT_TRUE(pumpUntil([&] { return samples().size() >= 3; }));
    EXPECT_EQ(graph()->getEntries().at(kConnectionId).name, "SimHub");
    for (float latency : samples()) {
        EXPECT_GT(latency, 0.0f);
        EXPECT_LT(latency, 10000.0f);
    }
    // Place 29 holds the newest sample, so it is non-zero once pings flow.
    EXPECT_NE(graph()->getEntries().at(kConnectionId).latencies[29], 0.0f);
    saveScreenshot(viewer, "statistics-live");

    // A second command while it is open opens nothing more.
    menu("menuLatencyGraph");
    pumpPending();
    // The second command finds the window already open and reuses it, so the pointer is unchanged.
    EXPECT_EQ(window->view().latencyWindow(), viewer);

    // The connection ends: its line goes.
    closeConnection();
    // The window's line for the connection goes once the close is reported.
    ASSERT_TRUE(pumpUntil([&] { return graph()->getEntries().empty(); }));

    // Closed by the user, the window goes; the next command opens a new,
    // empty one.
    viewer->Close();
    settleWindows();
    EXPECT_EQ(window->view().latencyWindow(), nullptr);
    menu("menuLatencyGraph");
    ASSERT_TRUE(pumpUntil([&] { return window->view().latencyWindow() != nullptr; }));
    EXPECT_TRUE(graph()->getEntries().empty());
}

}  // namespace
