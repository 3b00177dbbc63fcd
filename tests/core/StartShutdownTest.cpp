/*
 * Drives a daemon-mode LocalApplication through start-up and shut-down with the fake control
 * server, client driver, controller and connection manager from ProcessFakes, each recording its
 * start, stop and destruction in a PartRecord. The fixture points the log and the user output into
 * the temporary home and rebuilds the application for each case with makeApp. Tests post exit and
 * other requests on the bus, pump the main loop and check the order of recorded messages, the
 * questions asked through the controller, the log text and the end state, in which the server is
 * destroyed and the controller gone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "core/ConsoleController.h"
#include "core/Language.h"
#include "core/LocalApplication.h"
#include "core/records/AppExitRequestPayload.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/GetPasswordPayload.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/SetDebugLevelPayload.h"
#include "tests/core/ProcessFakes.h"
#include "tests/support/BusHarness.h"
#include "tests/support/TempHome.h"

using namespace testing_support;
using namespace process_testing;

namespace {

// A daemon-mode LocalApplication with stand-in parts, on the test's bus.
class StartShutdownTest : public TempHomeTest {
protected:
    // Pending messages are handled before the application is made, so nothing already queued
    // reaches it.
    void SetUp() override {
        TempHomeTest::SetUp();
        pumpPending();
        makeApp();
    }
    // The old application is destroyed first, then the server record and both files are cleared,
    // so each case reads only what its own application writes. The factories read serverStarts,
    // driverStarts and attachedDevices when the application calls them, so tests set these before
    // start or ensureClientDriver.
    void makeApp() {
        app.reset();
        server = PartRecord{};
        unlink((home() + "/vnx.log").c_str());
        unlink((home() + "/out.txt").c_str());
        app = std::make_unique<LocalApplication>(wxTheApp);
        app->daemonMode = true;
        app->logTarget = wxString(home() + "/vnx.log");
        app->redirectFile = wxString(home() + "/out.txt");
        app->components.makeIpcServer = [this](Application*, bool) {
            return std::make_unique<FakeControlServer>(&server, serverStarts);
        };
        app->components.makeClientDriver = [this](Application*, bool) {
            return std::make_unique<FakeClientDriver>(&driver, driverStarts, attachedDevices);
        };
    }
    // The application is destroyed and its last messages handled before the temporary home is
    // removed.
    void TearDown() override {
        app.reset();
        pumpPending();
        TempHomeTest::TearDown();
    }

    std::string log() const { return readFile(home() + "/vnx.log"); }
    std::string userOutput() const { return readFile(home() + "/out.txt"); }
    // The shut-down is complete once the fake server has been destroyed and the application holds
    // no controller.
    bool shutDown() const { return server.destroyed && app->controller == nullptr; }

    // Replaces the daemon's controller by one whose answers the test gives.
    FakeController* answerQuestionsWith(std::function<int(const wxString&, long)> answer) {
        auto fake = std::make_unique<FakeController>(&controller, std::move(answer));
        FakeController* answering = fake.get();
        app->controller = std::move(fake);
        return answering;
    }

    PartRecord server, driver, controller;
    bool serverStarts = true;
    bool driverStarts = true;
    unsigned attachedDevices = 0;
    std::unique_ptr<LocalApplication> app;
};

// The configuration sets AutoFind to 1, yet the read returns false despite the default true, so
// the daemon's start switches automatic finding off.
TEST_F(StartShutdownTest, TheDaemonStartsWithItsChannelAndConsoleControllerAndAutoFindOff) {
    mkdir(configFolder().c_str(), 0700);
    writeFile(configFolder() + "/vnx.ini", "[General]\nAutoFind=1\n");
    ASSERT_TRUE(app->start()) << log();
    EXPECT_EQ(server.started, 1);
    EXPECT_NE(dynamic_cast<ConsoleController*>(app->controller.get()), nullptr);
    EXPECT_FALSE(app->configReadBool("/General/AutoFind", true));
    const std::string text = log();
    EXPECT_NE(text.find("Varnexa Manager 3.1.20.1 starting (Compiled: "), std::string::npos);
    EXPECT_NE(text.find("Varnexa Manager is running as a service"), std::string::npos) << text;
}

// Each case rebuilds the application: a driver that fails to preload yields the preload error text
// on the user output, and a control channel that fails to start yields the start error. The
// preload runs exactly once, and no controller remains.
TEST_F(StartShutdownTest, AFailedStartTellsTheUserAndLeavesNothingRunning) {
    struct Case {
        const char* name;
        bool driverPresent;
        bool serverStarts;
        const char* userText;
        const char* logText;
    };
    for (const Case& c :
         {Case{"no kernel driver", false, true,
               "vhci_hcd driver not loaded, try: sudo modprobe vhci_hcd\n",
               "Error preloading client driver, vhci_hcd driver not loaded"},
          Case{"no control channel", true, false, "Varnexa Manager cannot be started\n",
               "Varnexa Manager cannot be started"}}) {
        SCOPED_TRACE(c.name);
        serverStarts = c.serverStarts;
        makeApp();
        int preloads = 0;
        app->components.shouldPreloadDriver = [] { return true; };
        app->components.preloadDriver = [&](LocalApplication*) {
            ++preloads;
            return c.driverPresent;
        };
        app->components.getPreloadErrorText = [] {
            return wxString("vhci_hcd driver not loaded, try: sudo modprobe vhci_hcd");
        };
        EXPECT_FALSE(app->start());
        EXPECT_EQ(preloads, 1);
        EXPECT_EQ(userOutput(), c.userText);
        EXPECT_NE(log().find(c.logText), std::string::npos) << log();
        EXPECT_EQ(app->controller.get(), nullptr);
        // A channel that would not start was stopped and deleted at once.
        EXPECT_EQ(server.stopped, server.started);
        EXPECT_EQ(server.destroyed, server.started > 0);
    }
}

// The two requests are posted before either is handled; only one shut-down of the connection
// manager follows. No driver stop is sent because none was made, and the configuration file exists
// after the shut-down.
TEST_F(StartShutdownTest, AnExitRequestRunsTheChainToTheFinalShutdownOnce) {
    ASSERT_TRUE(app->start());
    MessageRecorder recorder({EVT_SHUTDOWN_CONNECTION_MANAGER, EVT_STOP_CLIENT_DRIVER});
    // Two at once: the second is dropped.
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
    ASSERT_TRUE(pumpUntil([&] { return shutDown(); })) << log();
    pumpPending();
    EXPECT_TRUE(app->isExiting());
    EXPECT_EQ(recorder.count(EVT_SHUTDOWN_CONNECTION_MANAGER), 1u);
    EXPECT_EQ(recorder.count(EVT_STOP_CLIENT_DRIVER), 0u);  // there is no driver
    EXPECT_EQ(server.stopped, 1);
    const std::string text = log();
    EXPECT_NE(text.find("Varnexa Manager is shutting down"), std::string::npos) << text;
    EXPECT_NE(text.find("Varnexa Manager stopped"), std::string::npos) << text;
    EXPECT_TRUE(fileExists(configFolder() + "/vnx.ini"));

    // Later requests find the process exiting.
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
    pumpPending();
    EXPECT_EQ(recorder.count(EVT_SHUTDOWN_CONNECTION_MANAGER), 1u);
}

// The factory receives the address of the application's clientDriver slot. While running, the
// connection texts come from the fake manager; after the shut-down the address query answers an
// empty string.
TEST_F(StartShutdownTest, TheConnectionManagerAnswersTheConnectionTextsAndEndsTheChain) {
    PartRecord manager;
    std::atomic<ClientDriver*>* slot = nullptr;
    app->components.makeConnectionManager = [&](Application*,
                                                std::atomic<ClientDriver*>* clientDriverRef) {
        slot = clientDriverRef;
        return std::make_unique<FakeHubConnections>(&manager);
    };
    ASSERT_TRUE(app->start());
    EXPECT_EQ(manager.started, 1);
    EXPECT_EQ(slot, &app->clientDriver);
    EXPECT_EQ(app->getConnectionIpAsString(3), "10.0.0.3");
    EXPECT_EQ(app->getSslPeerInfoString(4), "peer 4");
    EXPECT_EQ(app->getConnectionCount(), 2);

    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
    ASSERT_TRUE(pumpUntil([&] { return shutDown(); })) << log();
    EXPECT_EQ(manager.stopped, 1);
    EXPECT_TRUE(manager.destroyed);
    EXPECT_EQ(app->getConnectionIpAsString(3), "");
}

// configWriteString creates the file; with resetConfigOnExit set the shut-down removes it.
TEST_F(StartShutdownTest, DeleteConfigOnExitRemovesTheConfigurationFile) {
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->configWriteString("/Settings/ClientId", "me"));
    ASSERT_TRUE(fileExists(configFolder() + "/vnx.ini"));
    app->resetConfigOnExit = true;
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
    ASSERT_TRUE(pumpUntil([&] { return shutDown(); }));
    EXPECT_FALSE(fileExists(configFolder() + "/vnx.ini"));
}

// With no device attached a confirmed request asks nothing: the counter stays 0 and the chain
// starts with the driver stop when a driver exists, otherwise with the connection manager's
// shut-down. A question answered wxNO would cancel the exit and make waitFor fail.
TEST_F(StartShutdownTest, ConfirmationIsAskedOnlyWhileDevicesAreAttached) {
    struct Case {
        const char* name;
        bool driver;  // made, with no device attached
        int firstStep;
    };
    for (const Case& c : {Case{"no driver", false, EVT_SHUTDOWN_CONNECTION_MANAGER},
                          Case{"an idle driver", true, EVT_STOP_CLIENT_DRIVER}}) {
        SCOPED_TRACE(c.name);
        makeApp();
        ASSERT_TRUE(app->start());
        // Counted here: the shut-down deletes the controller.
        int questions = 0;
        answerQuestionsWith([&](const wxString&, long) { return ++questions, wxNO; });
        if (c.driver) {
            ASSERT_TRUE(app->ensureClientDriver());
        }
        MessageRecorder recorder({EVT_SHUTDOWN_CONNECTION_MANAGER, EVT_STOP_CLIENT_DRIVER});
        postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
        ASSERT_TRUE(recorder.waitFor(c.firstStep));
        EXPECT_EQ(questions, 0);
        EXPECT_EQ(recorder.all().front().id, c.firstStep);
    }
}

// With two devices attached, the confirmed request asks once, with the quit-while-using text, a
// warning icon and No as default; wxNO leaves the application running and posts no step of the
// chain.
TEST_F(StartShutdownTest, AnsweringNoKeepsTheClientRunning) {
    attachedDevices = 2;
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->ensureClientDriver());
    FakeController* fake = answerQuestionsWith([](const wxString&, long) { return wxNO; });
    MessageRecorder recorder({EVT_SHUTDOWN_CONNECTION_MANAGER, EVT_STOP_CLIENT_DRIVER});
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
    pumpPending();
    EXPECT_EQ(fake->questions, 1);
    EXPECT_EQ(fake->lastQuestion, getLanguageString("QUIT_WHILE_USING_MSG"));
    EXPECT_EQ(fake->lastStyle, wxICON_WARNING | wxNO_DEFAULT | wxYES_NO);
    EXPECT_FALSE(app->isExiting());
    EXPECT_TRUE(recorder.all().empty());

    // A request without confirmation is not asked about.
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
    ASSERT_TRUE(recorder.waitFor(EVT_STOP_CLIENT_DRIVER));
    EXPECT_EQ(fake->questions, 1);
}

// The answer function posts and handles a second request while the first still waits for its
// answer; the chain must run once, so exactly one driver stop is recorded.
TEST_F(StartShutdownTest, ARequestHandledWhileTheQuestionIsOpenIsNotRunTwice) {
    attachedDevices = 1;
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->ensureClientDriver());
    // The window's question runs its own event loop: another request (here
    // SIGTERM's) is handled before the answer comes.
    answerQuestionsWith([](const wxString&, long) {
        postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
        pumpPending();
        return wxYES;
    });
    MessageRecorder recorder({EVT_STOP_CLIENT_DRIVER});
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
    ASSERT_TRUE(recorder.waitFor(EVT_STOP_CLIENT_DRIVER));
    pumpPending();
    EXPECT_EQ(recorder.count(EVT_STOP_CLIENT_DRIVER), 1u);
}

// The daemon keeps its console controller, which answers yes and logs the question with the
// reason.
TEST_F(StartShutdownTest, TheDaemonAnswersItsOwnQuestionWithYes) {
    attachedDevices = 1;
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->ensureClientDriver());
    MessageRecorder recorder({EVT_STOP_CLIENT_DRIVER});
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
    ASSERT_TRUE(recorder.waitFor(EVT_STOP_CLIENT_DRIVER));
    const std::string expected = getLanguageString("QUIT_WHILE_USING_MSG").utf8_string() +
                                 " -> defaulting to YES because Manager is running as a service";
    EXPECT_NE(log().find(expected), std::string::npos) << log();
}

// A window whose modal dialog is open when the chain ends (its handler below
// on the stack) is stopped and deleted only once it has had that dialog end
// and calls back from the main loop.
TEST_F(StartShutdownTest, TheFinalShutdownWaitsUntilTheControllerIsReadyToStop) {
    ASSERT_TRUE(app->start());
    FakeController* fake = answerQuestionsWith([](const wxString&, long) { return wxYES; });
    fake->busy = true;
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
    ASSERT_TRUE(pumpUntil([&] { return fake->readyAsked == 1; })) << log();
    pumpPending();
    EXPECT_EQ(controller.stopped, 0);
    EXPECT_FALSE(controller.destroyed);
    EXPECT_EQ(log().find("Varnexa Manager stopped"), std::string::npos);

    fake->busy = false;
    const std::function<void()> resume = fake->pendingResume;
    ASSERT_TRUE(resume);
    resume();
    EXPECT_EQ(controller.stopped, 1);
    EXPECT_TRUE(controller.destroyed);
    EXPECT_TRUE(shutDown());
    EXPECT_NE(log().find("Varnexa Manager stopped"), std::string::npos) << log();
}

// The core's pass-phrase and password requests reach the user through the
// controller; without one nobody is asked.
TEST_F(StartShutdownTest, PasswordRequestsAreAskedThroughTheController) {
    ASSERT_TRUE(app->start());
    FakeController* fake = answerQuestionsWith([](const wxString&, long) { return wxYES; });
    fake->passwordAnswer = "s3cret";
    wxString answer;
    EXPECT_TRUE(app->askPassword("Enter the SSL certificate password:", &answer));
    EXPECT_EQ(answer, "s3cret");
    EXPECT_EQ(fake->lastPrompt, "Enter the SSL certificate password:");
    fake->passwordAnswer.clear();
    EXPECT_FALSE(app->askPassword("again", &answer));

    // A worker's request on the bus is answered with what the user typed.
    fake->passwordAnswer = "pass phrase";
    GetPasswordPayload request;
    request.prompt = "Enter the SSL certificate password:";
    request.rendezvous = std::make_shared<PasswordRendezvous>();
    postMessage(EVT_GET_PASSWORD, request);
    ASSERT_TRUE(pumpUntil([&] { return request.rendezvous->done; }));
    EXPECT_EQ(request.rendezvous->result, "pass phrase");
    EXPECT_EQ(log().find("pass phrase"), std::string::npos);

    app->controller.reset();
    EXPECT_FALSE(app->askPassword("nobody", &answer));
}

// The daemon has nobody to ask: the waiting worker is woken with nothing,
// and the log says why.
TEST_F(StartShutdownTest, TheDaemonAnswersAPassPhraseRequestWithNothingAndLogsIt) {
    ASSERT_TRUE(app->start());
    GetPasswordPayload request;
    request.prompt = "Enter the SSL certificate password:";
    request.rendezvous = std::make_shared<PasswordRendezvous>();
    postMessage(EVT_GET_PASSWORD, request);
    ASSERT_TRUE(pumpUntil([&] { return request.rendezvous->done; }));
    EXPECT_EQ(request.rendezvous->result, "");
    EXPECT_NE(log().find("Enter the SSL certificate password: -> no password given because "
                         "Manager is running as a service"),
              std::string::npos)
        << log();
}

// The fake driver never confirms its stop; after the 200 ms bound the application ends anyway,
// deletes the driver, clears the slot and logs the bound.
TEST_F(StartShutdownTest, AChainThatNeverComesBackEndsAfterTheBound) {
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->ensureClientDriver());  // nothing answers its stop request
    app->shutdownBound = std::chrono::milliseconds(200);
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
    ASSERT_TRUE(pumpUntil([&] { return shutDown(); })) << log();
    EXPECT_TRUE(driver.destroyed);
    EXPECT_EQ(app->clientDriver.load(), nullptr);
    EXPECT_NE(log().find("The shut-down did not finish within 200 ms; ending now"),
              std::string::npos)
        << log();
}

// One start attempt is made; the failed driver is deleted, the slot cleared and the reboot advice
// written to the user output.
TEST_F(StartShutdownTest, ADriverThatCannotStartIsDeletedAndTheUserTold) {
    driverStarts = false;
    ASSERT_TRUE(app->start());
    EXPECT_FALSE(app->ensureClientDriver());
    EXPECT_EQ(driver.started, 1);
    EXPECT_TRUE(driver.destroyed);
    EXPECT_EQ(app->clientDriver.load(), nullptr);
    EXPECT_EQ(userOutput(),
              "The Varnexa Manager drivers could not be loaded.\n\nTry rebooting your machine and "
              "running Varnexa Manager again.\n");
}

// With a device attached the install request shows the busy message box and posts no exit request.
TEST_F(StartShutdownTest, InstallingTheServiceIsRefusedWhileDevicesAreAttached) {
    attachedDevices = 1;
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->ensureClientDriver());
    MessageRecorder recorder({EVT_DISPLAY_SINGLE_MESSAGE_BOX, EVT_APP_EXIT_REQUEST});
    postMessage(EVT_INSTALL_SERVICE_REQUEST);
    ASSERT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
    const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
    EXPECT_EQ(boxes[0].message, getLanguageString("INSTALL_SERVICE_BUSY_USING_MSG"));
    EXPECT_EQ(boxes[0].style, 516);
    EXPECT_EQ(recorder.count(EVT_APP_EXIT_REQUEST), 0u);
    EXPECT_FALSE(app->isExiting());
}

// With no device in use the install request runs the whole shut-down chain.
TEST_F(StartShutdownTest, InstallingTheServiceEndsTheClientWhenNoDeviceIsUsed) {
    ASSERT_TRUE(app->start());
    postMessage(EVT_INSTALL_SERVICE_REQUEST);
    ASSERT_TRUE(pumpUntil([&] { return shutDown(); })) << log();
}

// A hub is reported before the toggle. The three recorded messages are the switch-on, the
// switch-off sent on exit with the same timestamp as the switch-on, and then the driver stop,
// which must come last.
TEST_F(StartShutdownTest, DebugModeIsSwitchedOffBeforeTheDriverStops) {
    ASSERT_TRUE(app->start());
    ConnectionEvent hub;
    hub.connectionId = 3;
    hub.state = 1;
    postMessage(EVT_CONNECTION_CHANGED, hub);
    MessageRecorder recorder({EVT_SET_DRIVER_DEBUG_LEVEL, EVT_STOP_CLIENT_DRIVER});
    // The daemon's controller answers the question yes; the driver is made for it.
    postMessage(EVT_TOGGLE_DEBUG_MODE);
    ASSERT_TRUE(recorder.waitFor(EVT_SET_DRIVER_DEBUG_LEVEL));
    EXPECT_TRUE(app->debugMode);
    EXPECT_EQ(driver.started, 1);

    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
    ASSERT_TRUE(recorder.waitFor(EVT_STOP_CLIENT_DRIVER));
    const std::vector<RecordedMessage> seen = recorder.all();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[1].payload<SetDebugLevelPayload>().on);
    EXPECT_EQ(seen[1].payload<SetDebugLevelPayload>().timestamp,
              seen[0].payload<SetDebugLevelPayload>().timestamp);
    EXPECT_EQ(seen[2].id, EVT_STOP_CLIENT_DRIVER);
    EXPECT_FALSE(app->debugMode);
}

}  // namespace
