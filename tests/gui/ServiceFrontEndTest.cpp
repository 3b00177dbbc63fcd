// The service front-end against the built daemon: "vnxmanager -n" in a
// sandbox with its fake kernel side, connected to a vnx-simhub process, and
// the front end's window in this process on the test display, driving the
// daemon over the channel's socket as "vnxmanager --service-gui" does.
// Starting the programs is the slow part, so one test walks the whole life
// of a front end: it shows the daemon's tree, uses a device, tells how to
// give the password of a device that needs one, renames a hub, adds a known
// hub, restores the defaults, and ends when the daemon stops. Everything
// runs in a network of the test's own, so the daemon's hub finding reaches
// nothing outside.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <iostream>
#include <memory>

#include "app/ProcessComponents.h"
#include "control/ServiceApplication.h"
#include "core/Bus.h"
#include "core/PlatformInfo.h"
#include "gui/AddHubDialog.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/TreeItemData.h"
#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/BusHarness.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ModalGuard.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/mdns/PrivateNetwork.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;

namespace {

class ServiceFrontEndTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Before anything is started: the hubs and the daemon live in it.
        privateNetwork = PrivateNetwork::enter();
        hub = std::make_unique<hub_test::SimHubProcess>(std::vector<std::string>{
            "--serial", "SIM-SVC", "--name", "Lab Hub", "--groups", "3", "--devices", "3"});
        ASSERT_NE(hub->port(), 0) << hub->banner();
        lockedHub = std::make_unique<hub_test::SimHubProcess>(
            std::vector<std::string>{"--serial", "SIM-LOCK", "--name", "Locked Hub", "--devices",
                                     "1", "--password", "sesame"});
        ASSERT_NE(lockedHub->port(), 0) << lockedHub->banner();
        // The daemon's own refresh, every 30 s by default, would mark its
        // state too: it stays out of the test's time.
        writeDaemonConfig(sandbox,
                          {{"/Settings/ManualHubs", hub->address() + "," + lockedHub->address()},
                           {"/General/AutoFind", "0"},
                           {"/General/AutoRefreshLookupPeriod", "3600"}});
        saved = platformInfo();
        setIpcPaths(sandbox.requestFifo(), sandbox.responseFifo(), sandbox.ipcDir() + "/vnx_ipc");
        ASSERT_TRUE(sandbox.startDaemon());
        ASSERT_TRUE(waitForReply(sandbox, "LIST", "Sim Device 3 (Lab Hub.3)"));
        ASSERT_TRUE(waitForReply(sandbox, "LIST", "Sim Device 1 (Locked Hub.1)"));
    }

    // What the tests read of the window, and its tree.
    MainWindowView view() const { return window->view(); }
    SortedTreeCtrl& tree() const { return *window->view().tree(); }

    void TearDown() override {
        front.reset();
        settleWindows();
        if (sandbox.daemonPid() > 0 && !daemonStopped)
            sandbox.stopDaemon();
        if (!saved.ipcRequestPath.empty())
            setIpcPaths(saved.ipcRequestPath, saved.ipcResponsePath, saved.ipcSocketDir);
        GuiTest::TearDown();
    }

    void startFrontEnd() {
        ServiceApplication::Hooks hooks;
        // The window's controller as the process makes it.
        hooks.makeWindowController = processComponents().makeWindowController;
        hooks.showMessage = [](const wxString& text, long style) {
            wxMessageBox(text, "Varnexa Manager", style);
        };
        hooks.endApplication = [this] { ended = true; };
        front = std::make_unique<ServiceApplication>(hooks);
        ASSERT_TRUE(front->init());
        window = dynamic_cast<GUIController*>(front->controller.get());
        ASSERT_NE(window, nullptr);
    }

    // The tree's item of a device of the hub, once the poll has shown it.
    wxTreeItemId deviceItem(uint32_t address) const {
        const wxTreeItemId hubItem = connectionItem();
        if (!hubItem.IsOk())
            return wxTreeItemId();
        const auto* hubData = recordOf<ConnectionEvent>(window->itemData(hubItem));
        return window->findDeviceItem(address, hubData->connectionId);
    }
    wxTreeItemId connectionItem() const {
        wxTreeItemIdValue cookie;
        const wxTreeItemId root = tree().GetRootItem();
        return root.IsOk() ? tree().GetFirstChild(root, cookie) : wxTreeItemId();
    }
    // A device of the hub whose item's text begins with the name.
    wxTreeItemId deviceItemOf(const wxString& hubName, uint32_t address) const {
        wxTreeItemIdValue cookie;
        const wxTreeItemId root = tree().GetRootItem();
        for (wxTreeItemId item = root.IsOk() ? tree().GetFirstChild(root, cookie) : wxTreeItemId();
             item.IsOk(); item = tree().GetNextChild(root, cookie)) {
            if (!tree().GetItemText(item).StartsWith(hubName))
                continue;
            const auto* data = recordOf<ConnectionEvent>(window->itemData(item));
            return window->findDeviceItem(address, data->connectionId);
        }
        return wxTreeItemId();
    }
    int deviceState(const wxTreeItemId& item) const {
        return item.IsOk() ? recordOf<DeviceEvent>(window->itemData(item))->state : -1;
    }
    void focus(const wxTreeItemId& item) {
        tree().UnselectAll();
        tree().SelectItem(item);
        tree().SetFocusedItem(item);
    }
    void activate(const wxTreeItemId& item) {
        focus(item);
        wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, &tree(), item);
        view().frame()->GetEventHandler()->ProcessEvent(event);
    }
    // Asks the daemon (its command line) until the reply holds the text,
    // while this window's messages go on being handled.
    bool daemonReplies(const std::string& command, const std::string& text) {
        std::string last;
        const bool found = pumpUntil([&] {
            last = sandbox.control(command).out;
            return last.find(text) != std::string::npos;
        });
        if (!found)
            ADD_FAILURE() << command << " answered: " << last;
        return found;
    }
    void command(const char* itemName) {
        wxCommandEvent event(wxEVT_MENU, XRCID(itemName));
        event.SetEventObject(view().frame());
        view().frame()->GetEventHandler()->ProcessEvent(event);
    }

    std::string privateNetwork;  // why there is none, when there is none
    VnxSandbox sandbox;
    std::unique_ptr<hub_test::SimHubProcess> hub;
    std::unique_ptr<hub_test::SimHubProcess> lockedHub;
    PlatformInfo saved;
    std::unique_ptr<ServiceApplication> front;
    GUIController* window = nullptr;
    bool ended = false;
    bool daemonStopped = false;
};

TEST_F(ServiceFrontEndTest, DrivesTheDaemonUntilItStops) {
    const std::string idReply = sandbox.control("CONFIG_READ_STRING,/Settings/ClientId").out;
    const wxString clientIdBefore = wxString::FromUTF8(idReply.substr(0, idReply.find('\n')));
    ASSERT_FALSE(clientIdBefore.empty());
    startFrontEnd();
    ASSERT_TRUE(waitShown(view().frame()));
    EXPECT_EQ(front->serviceVersion, "3.1.20.1");
    EXPECT_THAT(view().frame()->GetTitle().utf8_string(), HasSubstr("SERVICE MODE"));

    // The daemon's hub, groups and devices, from its client state (device n
    // is in group n - 1; the window shows no device of group 0).
    ASSERT_TRUE(pumpUntil([this] { return deviceItem(2).IsOk() && deviceItem(3).IsOk(); }));
    EXPECT_THAT(tree().GetItemText(connectionItem()).utf8_string(), HasSubstr("Lab Hub"));

    // The root's panel says whose window this is.
    focus(tree().GetRootItem());
    saveScreenshot(view().frame(), "service-front-end-root");

    // A double-click uses the device on the daemon; the tree follows.
    activate(deviceItem(2));
    EXPECT_TRUE(daemonReplies("LIST", "Sim Device 2 (Lab Hub.2) (In-use by you)"));
    ASSERT_TRUE(pumpUntil([this] {
        const wxTreeItemId item = deviceItem(2);
        return item.IsOk() && recordOf<DeviceEvent>(window->itemData(item))->state == 2;
    }));
    saveScreenshot(view().frame(), "service-front-end");

    // A device that needs a password: the daemon cannot ask for it, so the
    // window says how to give it; given so, the device is used.
    {
        wxString shown;
        ModalExpectations modals{expectMessageBox(wxID_OK, &shown)};
        ASSERT_TRUE(pumpUntil([this] { return deviceItemOf("Locked Hub", 1).IsOk(); }));
        activate(deviceItemOf("Locked Hub", 1));
        EXPECT_TRUE(pumpUntil([&shown] { return !shown.empty(); }));
        EXPECT_EQ(shown,
                  "This device needs a password, and the window on the service cannot ask for "
                  "it. Give it on the command line, as the user the service runs as:\n\n"
                  "vnxmanager -t \"CONNECT DEVICE,Locked Hub.1,<password>\"");
    }
    EXPECT_EQ(sandbox.control("CONNECT DEVICE,Locked Hub.1,sesame").out, "OK\n");
    EXPECT_TRUE(pumpUntil([this] { return deviceState(deviceItemOf("Locked Hub", 1)) == 2; }));

    // A rename (its comma included) reaches the daemon's configuration.
    {
        ModalExpectations modals{expectModal<wxTextEntryDialog>([](wxTextEntryDialog& d) {
            d.SetValue("Bench, left");
            return wxID_OK;
        })};
        focus(connectionItem());
        command("renameServerMenuItem");
    }
    EXPECT_TRUE(daemonReplies("CONFIG_READ_STRING,/Hubs/SIM-SVC", "Bench, left"));
    EXPECT_TRUE(
        pumpUntil([this] { return tree().GetItemText(connectionItem()).Contains("Bench, left"); }));

    // The settings dialog shows the daemon's client id and stores a new one
    // there whole, comma and all.
    MessageRecorder refreshes({EVT_REFRESH});
    {
        wxString shownId;
        ModalExpectations modals{expectModalShown<wxDialog>([&shownId](wxDialog& d) {
            auto* id = XRCCTRL(d, "clientIdTextCtrl", wxTextCtrl);
            shownId = id->GetValue();
            id->SetValue("lab, bench 2");
            click(dynamic_cast<wxButton*>(d.FindWindow(XRCID("settingsSaveButton"))));
            return wxID_CANCEL;  // not used: the button has ended it
        })};
        command("menuItemPref");
        EXPECT_EQ(shownId, clientIdBefore);
    }
    EXPECT_TRUE(daemonReplies("CONFIG_READ_STRING,/Settings/ClientId", "lab, bench 2\n"));
    // The dialog's refresh went to the daemon, whose next state says so; the
    // window's refresh for that stays here, so the daemon is not asked again
    // and again at every poll.
    const auto pollRefreshes = [&refreshes] {
        size_t n = 0;
        for (const RecordedMessage& m : refreshes.of(EVT_REFRESH))
            n += m.intValue() == ServiceStatePoll::POLL_REFRESH_MARK ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(pumpUntil([&] { return pollRefreshes() > 0; }));
    refreshes.clear();
    pumpFor(std::chrono::milliseconds(2500));
    EXPECT_EQ(pollRefreshes(), 0u);

    // The known hubs dialog lists the daemon's known hubs, and a hub added
    // there is stored by the daemon.
    {
        std::vector<wxString> listed;
        ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
            auto* list = XRCCTRL(d, "listBox", wxListBox);
            for (unsigned i = 0; list && i < list->GetCount(); ++i)
                listed.push_back(list->GetString(i));
            ModalExpectations add{expectModalShown<AddHubDialog>([](AddHubDialog& a) {
                a.hostField()->SetValue("hub2.example");
                click(a.okButton());
                return wxID_CANCEL;  // not used: the button has ended it
            })};
            click(dynamic_cast<wxButton*>(d.FindWindow(XRCID("addButton"))));
            return wxID_OK;
        })};
        command("menuSpecifyHubs");
        EXPECT_THAT(listed, ::testing::Contains(wxString(hub->address())));
    }
    EXPECT_TRUE(daemonReplies("KNOWN HUB LIST", "hub2.example:18574"));

    // Restoring the defaults switches the daemon's hub finding off, as the
    // dialog then shows, although its configuration already reads off once
    // it is reset.
    if (privateNetwork.empty()) {
        const std::string log = sandbox.defaultLog();
        EXPECT_EQ(sandbox.control("AUTOFIND,ON").out, "OK\n");
        EXPECT_TRUE(waitForText(log, "Auto-find using Bonjour SSL - on"));
        {
            bool shownOn = false;
            bool shownOff = false;
            ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
                auto* autoFind = XRCCTRL(d, "autofindHubsCheckBox", wxCheckBox);
                shownOn = autoFind->GetValue();
                ModalExpectations restore{expectModalShown<wxDialog>([](wxDialog& r) {
                    EXPECT_EQ(r.GetName(), "restoreDefaultsDialog");
                    return wxID_OK;  // the client id kept
                })};
                click(dynamic_cast<wxButton*>(d.FindWindow(XRCID("settingsDefaultsButton"))));
                shownOff = !autoFind->GetValue();
                return wxID_CANCEL;
            })};
            command("menuItemPref");
            EXPECT_TRUE(shownOn);
            EXPECT_TRUE(shownOff);
        }
        EXPECT_TRUE(pumpUntil([&log] {
            return occurrences(readFile(log), "Auto-find using Bonjour SSL - off") == 1;
        })) << readFile(log);
    } else {
        std::cout << "Auto-find left out: no private network (" << privateNetwork << ")\n";
    }

    // The daemon stops: the front end says so and ends; the daemon's device
    // use was its own.
    {
        wxString shown;
        ModalExpectations modals{expectMessageBox(wxID_OK, &shown)};
        const ProcessResult daemon = sandbox.stopDaemon();
        daemonStopped = true;
        EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
        EXPECT_TRUE(pumpUntil([this] { return ended; }));
        EXPECT_THAT(shown.utf8_string(), HasSubstr("The Varnexa Manager service has stopped"));
    }
    EXPECT_TRUE(front->isExiting());
    EXPECT_EQ(front->controller.get(), nullptr);
}

}  // namespace
