#include "tests/support/gui/WindowWithSimHub.h"

#include <wx/frame.h>
#include <wx/uiaction.h>

#include <fstream>
#include <utility>

#include "app/ProcessComponents.h"
#include "core/ClientDriver.h"
#include "core/payloads/QualifiedGroupPayload.h"

namespace testing_support {

namespace {

// Takes what the connections hand over, as a driver that attaches nothing
// would, and reports a fixed number of devices attached.
class StandInDriver : public ClientDriver {
public:
    explicit StandInDriver(unsigned attached) : attached_(attached) {}
    bool start() override { return true; }
    unsigned getAttachedDeviceCount() override { return attached_; }
    void driverTxPut(ProtocolMsgPtr, uint16_t) override {}

private:
    unsigned attached_;
};

}  // namespace

void WindowWithSimHub::TearDown() {
    stopProgram();
    GuiTest::TearDown();
}

void WindowWithSimHub::startHub(const std::string& serial, std::vector<std::string> args) {
    args.insert(args.begin(), {"--name", "SimHub", "--serial", serial});
    hub = std::make_unique<hub_test::SimHubProcess>(args);
    ASSERT_NE(hub->port(), 0) << hub->banner();
}

void WindowWithSimHub::startProgram(const ProgramStart& start) {
    managerDone_ = false;
    folder_ = start.folder.empty() ? home.path() : start.folder;
    const std::string configPath = folder_ + "/vnx.ini";
    std::ofstream(configPath) << start.otherSections << "[Settings]\nClientId=" << start.clientId
                              << "\nManualHubs=" << start.knownHubs << "\n";

    app = std::make_unique<LocalApplication>(wxTheApp);
    app->configPath = wxString::FromUTF8(configPath);
    app->logTarget = wxString::FromUTF8(folder_ + "/vnx.log");
    app->components = processComponents();
    app->components.makeIpcServer = nullptr;  // no control channel
    app->components.shouldPreloadDriver = nullptr;
    if (start.attachedDevices) {
        const unsigned attached = *start.attachedDevices;
        app->components.makeClientDriver = [attached](Application*, bool) {
            std::unique_ptr<ClientDriver> driver = std::make_unique<StandInDriver>(attached);
            return driver;
        };
    }
    if (start.shutdownBound)
        app->shutdownBound = *start.shutdownBound;
    ASSERT_TRUE(app->start());
    // The end of the shut-down chain would end the process: the test takes
    // it first (bound last) and releases the parts itself.
    stopped_.bind(EVT_CONNECTION_MANAGER_STOPPED, [this](wxThreadEvent&) { managerDone_ = true; });
    window = dynamic_cast<GUIController*>(app->controller.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitShown(view().frame()));
}

void WindowWithSimHub::stopProgram() {
    if (app) {
        postMessage(EVT_SHUTDOWN_CONNECTION_MANAGER);
        EXPECT_TRUE(pumpUntil([this] { return managerDone_; }));
        app->closeDown();
        settleWindows();
        app.reset();
    }
    window = nullptr;
    stopped_.unbindAll();
}

wxString WindowWithSimHub::text(const wxTreeItemId& item) const {
    return item.IsOk() ? tree().GetItemText(item) : wxString("(no item)");
}

std::string WindowWithSimHub::log() const {
    return readFile(folder_ + "/vnx.log");
}

void WindowWithSimHub::useGroup(uint32_t group, uint16_t connectionId) {
    QualifiedGroupPayload use;
    use.group = group;
    use.connectionId = connectionId;
    postMessage(EVT_USE_GROUP, use);
}

void WindowWithSimHub::doubleClick(const wxTreeItemId& item) {
    tree().EnsureVisible(item);
    settleWindows();
    wxRect rect;
    ASSERT_TRUE(tree().GetBoundingRect(item, rect, true));
    view().frame()->Raise();
    pumpPending();
    wxUIActionSimulator user;
    // The pointer comes from elsewhere, as a user's does: one that rests
    // where an earlier click left it, over a window made since, is not
    // always seen to be there.
    user.MouseMove(tree().ClientToScreen(wxPoint(1, 1)));
    pumpPending();
    user.MouseMove(tree().ClientToScreen(rect.GetPosition() + rect.GetSize() / 2));
    pumpPending();
    user.MouseDblClick();
}

}  // namespace testing_support
