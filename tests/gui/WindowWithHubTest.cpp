// The window as the program starts it, against a simulated hub in a process
// of its own: the hub's records travel over a real connection through the
// model into the tree, and a double-click on a device goes back to the hub as
// a use request whose answer the tree then shows. A client driver that takes
// what it is handed stands for the USB side.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/Bus.h"
#include "core/LocalApplication.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "gui/AddHubDialog.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/WindowWithSimHub.h"

using namespace testing_support;
using ::testing::HasSubstr;

namespace {

class WindowWithHubTest : public WindowWithSimHub {
protected:
    // The hub "SimHub" with the given options, and the program's parts
    // started as the window variant starts them, connected to it.
    // Without a client id the window asks for one as it starts.
    void start(std::vector<std::string> hubArgs, const std::string& clientId = "window-test") {
        ASSERT_NO_FATAL_FAILURE(startHub("SIM-WIN", std::move(hubArgs)));
        ASSERT_NO_FATAL_FAILURE(startProgram(ProgramStart(clientId, hub->address())));
    }

    bool waitForDevices(uint32_t count) {
        return pumpUntil([&] { return window->findDeviceItem(count, 1).IsOk(); });
    }
};

TEST_F(WindowWithHubTest, RecordsFillTheTreeAndADoubleClickUsesTheDeviceThroughTheHub) {
    ASSERT_NO_FATAL_FAILURE(start({"--devices", "3"}));
    // The hub's records: the hub, its group, its three devices in name order.
    ASSERT_TRUE(pumpUntil([this] {
        return window->findDeviceItem(1, 1).IsOk() && window->findDeviceItem(3, 1).IsOk();
    })) << readFile(home.file("vnx.log"));
    const wxTreeItemId hubItem = window->findConnectionItem(1);
    const wxTreeItemId group = window->findGroupItem(1, 1);
    EXPECT_EQ(text(hubItem), "SimHub");
    EXPECT_EQ(text(group), "Group 1 ");
    wxTreeItemIdValue cookie;
    std::vector<wxString> devices;
    for (wxTreeItemId d = tree().GetFirstChild(group, cookie); d.IsOk();
         d = tree().GetNextChild(group, cookie))
        devices.push_back(text(d));
    EXPECT_EQ(devices, (std::vector<wxString>{"Sim Device 1 ", "Sim Device 2 ", "Sim Device 3 "}));
    EXPECT_EQ(view().status(1), "1 Hub active, 1 total");
    tree().ExpandAll();
    saveScreenshot(view().frame(), "main-window-hub-tree");

    // A click selects the device and the panel shows it.
    const wxTreeItemId device = window->findDeviceItem(2, 1);
    tree().SelectItem(device);
    tree().SetFocusedItem(device);
    pumpPending();
    EXPECT_EQ(view().paneValue(1), "Sim Device 2");
    saveScreenshot(view().frame(), "main-window-device-selected");

    // The device is free in a free group: the double-click uses the group,
    // and with it every device; the hub's records mark them as ours.
    MessageRecorder requests;
    doubleClick(device);
    ASSERT_TRUE(requests.waitFor(EVT_USE_GROUP)) << "the double-click asked for nothing";
    ASSERT_TRUE(pumpUntil([&] {
        return text(window->findDeviceItem(2, 1)) == "Sim Device 2 (In use by you)";
    })) << text(window->findDeviceItem(2, 1));
    EXPECT_EQ(text(window->findGroupItem(1, 1)), "Group 1 (In use by you)");
    EXPECT_TRUE(requests.payloads<QualifiedAddressPayload>(EVT_STOP_USING_DEVICE).empty());
    tree().SelectItem(window->findDeviceItem(2, 1));
    tree().SetFocusedItem(window->findDeviceItem(2, 1));
    pumpUntil([this] { return view().paneValue(6).StartsWith("You are using"); });
    EXPECT_THAT(view().paneValue(6).utf8_string(), HasSubstr("You are using"));
    saveScreenshot(view().frame(), "main-window-device-in-use");

    // A device of ours is released by the next double-click; the group
    // stays ours.
    doubleClick(window->findDeviceItem(2, 1));
    ASSERT_TRUE(requests.waitFor(EVT_STOP_USING_DEVICE));
    EXPECT_TRUE(pumpUntil([&] { return text(window->findDeviceItem(2, 1)) == "Sim Device 2 "; }))
        << text(window->findDeviceItem(2, 1));
    EXPECT_EQ(text(window->findDeviceItem(1, 1)), "Sim Device 1 (In use by you)");
    const auto released = requests.payloads<QualifiedAddressPayload>(EVT_STOP_USING_DEVICE);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].address, 2u);
}

TEST_F(WindowWithHubTest, AHubThatAsksForTheDevicesPasswordGetsItFromThePasswordDialog) {
    ASSERT_NO_FATAL_FAILURE(start({"--devices", "1", "--password", "bench-pw"}));
    ASSERT_TRUE(waitForDevices(1)) << readFile(home.file("vnx.log"));
    MessageRecorder requests;
    {
        ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
            EXPECT_EQ(d.GetTitle(), "Please enter the password to use this device");
            XRCCTRL(d, "passwordTextCtrl", wxTextCtrl)->SetValue("bench-pw");
            XRCCTRL(d, "saveCheckBox", wxCheckBox)->SetValue(true);
            click(XRCCTRL(d, "okButton", wxButton));
            return wxID_OK;
        })};
        doubleClick(window->findDeviceItem(1, 1));
        ASSERT_TRUE(pumpUntil([&] {
            return text(window->findDeviceItem(1, 1)) == "Sim Device 1 (In use by you)";
        })) << text(window->findDeviceItem(1, 1))
            << "\n"
            << readFile(home.file("vnx.log"));
    }
    EXPECT_EQ(requests.count(EVT_PRESAVE_DEVICE_PASSWORD), 1u);
    EXPECT_EQ(requests.count(EVT_SEND_DEVICE_PASSWORD), 1u);
    EXPECT_EQ(readFile(home.file("vnx.log")).find("bench-pw"), std::string::npos);
}

// The password prompt, answered on screen with `password` (empty: Cancel);
// the text above its field is stored in `prompts`.
ExpectedModal expectPassword(const wxString& password, std::vector<wxString>* prompts,
                             const char* screenshot = nullptr) {
    ExpectedModal e = expectModalShown<wxDialog>([=](wxDialog& d) {
        EXPECT_EQ(d.GetName(), "saveablePasswordDialog");
        // One prompt at a time: nothing else modal is open.
        EXPECT_EQ(ModalGuard::openCount(), 1);
        prompts->push_back(XRCCTRL(d, "promptText", wxStaticText)->GetLabelText());
        if (screenshot)
            saveScreenshot(&d, screenshot);
        if (password.empty()) {
            click(XRCCTRL(d, "cancelButton", wxButton));
            return wxID_CANCEL;
        }
        XRCCTRL(d, "passwordTextCtrl", wxTextCtrl)->SetValue(password);
        click(XRCCTRL(d, "okButton", wxButton));
        return wxID_OK;
    });
    e.description = "the device password prompt";
    return e;
}

const char* const kPrompt = "Please enter the password to use this device\n";

// The simulated hub leaves a wrong password unanswered: the user is told in
// the message list and the log, and is asked again at the next use.
TEST_F(WindowWithHubTest, AWrongDevicePasswordIsToldAndTheNextUseAsksAgain) {
    ASSERT_NO_FATAL_FAILURE(start({"--devices", "1", "--password", "bench-pw"}));
    // Seconds of the hub's time to answer pass as 50 ms each.
    app->clientModel().delays().setSecondLength(std::chrono::milliseconds(50));
    ASSERT_TRUE(waitForDevices(1)) << readFile(home.file("vnx.log"));
    MessageRecorder requests({EVT_REQUEST_DEVICE_PASSWORD, EVT_SEND_DEVICE_PASSWORD});
    std::vector<wxString> prompts;
    {
        ModalExpectations modals{expectPassword("wrong", &prompts, "device-password-prompt")};
        doubleClick(window->findDeviceItem(1, 1));
        ASSERT_TRUE(pumpUntil([&] { return view().messageListRows() == 1; }))
            << readFile(home.file("vnx.log"));
    }
    const auto* list = XRCCTRL(*view().messageList(), "mainListCtrl", wxListCtrl);
    EXPECT_EQ(list->GetItemText(0),
              "The hub refused the password for \"Sim Device 1\"; use the device to retry.");
    saveScreenshot(view().messageList(), "device-password-refused");
    EXPECT_THAT(readFile(home.file("vnx.log")),
                HasSubstr("The hub did not accept the password of device 1 on connection 1"));
    EXPECT_EQ(requests.count(EVT_REQUEST_DEVICE_PASSWORD), 1u);
    EXPECT_EQ(text(window->findDeviceItem(1, 1)), "Sim Device 1 ");

    // A new use asks again; the right password uses the device.
    {
        ModalExpectations modals{expectPassword("bench-pw", &prompts)};
        doubleClick(window->findDeviceItem(1, 1));
        ASSERT_TRUE(pumpUntil([&] {
            return text(window->findDeviceItem(1, 1)) == "Sim Device 1 (In use by you)";
        })) << readFile(home.file("vnx.log"));
    }
    EXPECT_EQ(prompts, std::vector<wxString>(2, wxString(kPrompt) + "Sim Device 1 (SimHub)"));
    EXPECT_EQ(requests.count(EVT_SEND_DEVICE_PASSWORD), 2u);
    EXPECT_EQ(view().messageListRows(), 1);
    EXPECT_EQ(readFile(home.file("vnx.log")).find("bench-pw"), std::string::npos);
}

// A group of protected devices: one prompt per device, each naming it, one
// after the other. A reconnect afterwards, with the hub still holding the
// group for this client, asks nothing: the device left unused is used by
// the client on its own, and nobody asked for that use.
TEST_F(WindowWithHubTest, AGroupAsksOnePromptPerDeviceAndAReconnectAsksNothing) {
    ASSERT_NO_FATAL_FAILURE(start({"--devices", "2", "--password", "pw"}));
    ASSERT_TRUE(waitForDevices(2)) << readFile(home.file("vnx.log"));
    std::vector<wxString> prompts;
    {
        ModalExpectations modals{expectPassword("pw", &prompts), expectPassword("", &prompts)};
        doubleClick(window->findGroupItem(1, 1));
        ASSERT_TRUE(pumpUntil([&] { return prompts.size() == 2 && ModalGuard::openCount() == 0; }));
    }
    std::sort(prompts.begin(), prompts.end());
    EXPECT_EQ(prompts, (std::vector<wxString>{wxString(kPrompt) + "Sim Device 1 (SimHub)",
                                              wxString(kPrompt) + "Sim Device 2 (SimHub)"}));
    int inUse = 0;
    ASSERT_TRUE(pumpUntil([&] {
        inUse = 0;
        for (uint32_t address : {1u, 2u})
            inUse += text(window->findDeviceItem(address, 1)).EndsWith("(In use by you)");
        return inUse == 1;
    })) << readFile(home.file("vnx.log"));
    EXPECT_EQ(text(window->findGroupItem(1, 1)), "Group 1 (In use by you)");

    // The connection drops and comes back (no dialog may open meanwhile).
    MessageRecorder after({EVT_REQUEST_DEVICE_PASSWORD, EVT_USE_DEVICE, EVT_DEVICE_BIND_ACK});
    postMessageInt(EVT_CLOSE_CONNECTION, -1);
    ASSERT_TRUE(pumpUntil([&] { return !window->findDeviceItem(1, 1).IsOk(); }));
    postMessage(EVT_REFRESH);
    ASSERT_TRUE(after.waitFor(EVT_DEVICE_BIND_ACK)) << readFile(home.file("vnx.log"));
    ASSERT_TRUE(pumpUntil([&] {
        return readFile(home.file("vnx.log")).find("needs a password; it is asked for when") !=
               std::string::npos;
    })) << readFile(home.file("vnx.log"));
    pumpPending();
    EXPECT_EQ(after.count(EVT_USE_DEVICE), 1u);
    EXPECT_EQ(after.count(EVT_REQUEST_DEVICE_PASSWORD), 0u);
    EXPECT_EQ(view().messageListRows(), 0);
}

TEST_F(WindowWithHubTest, AClientIdGivenAtTheFirstStartConnectsTheKnownHub) {
    {
        ModalExpectations modals{expectModal<wxTextEntryDialog>([](wxTextEntryDialog& d) {
            d.SetValue("first-run");
            return wxID_OK;
        })};
        ASSERT_NO_FATAL_FAILURE(start({"--devices", "1"}, ""));
    }
    EXPECT_TRUE(waitForDevices(1)) << readFile(home.file("vnx.log"));
    EXPECT_EQ(app->configReadString("/Settings/ClientId", wxString()), "first-run");
}

// The hidden hubs dialog from the menu bar, against the connected hub: the
// hub added there is disconnected, and after a refresh it is gone from the
// tree; removed from the list, it is no longer hidden.
TEST_F(WindowWithHubTest, AHubHiddenInItsDialogLeavesTheTree) {
    ASSERT_NO_FATAL_FAILURE(start({"--devices", "1"}));
    ASSERT_TRUE(waitForDevices(1)) << readFile(home.file("vnx.log"));
    const auto menu = [this](const char* item) {
        wxCommandEvent event(wxEVT_MENU, XRCID(item));
        event.SetEventObject(view().frame());
        view().frame()->GetEventHandler()->ProcessEvent(event);
    };
    const auto hideHubs = [&](const std::function<void(wxDialog&)>& act) {
        ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
            act(d);
            click(dynamic_cast<wxButton*>(d.FindWindow(XRCID("wxID_OK"))));
            return wxID_CANCEL;
        })};
        menu("menuHideHubs");
    };
    const auto hubsShown = [this] { return tree().GetChildrenCount(tree().GetRootItem(), false); };

    hideHubs([this](wxDialog& d) {
        ModalExpectations add{expectModalShown<AddHubDialog>([&](AddHubDialog& a) {
            a.hostField()->SetValue("127.0.0.1");
            a.portField()->SetValue(wxString::Format("%u", unsigned(hub->port())));
            click(a.okButton());
            return wxID_CANCEL;
        })};
        click(dynamic_cast<wxButton*>(d.FindWindow(XRCID("addButton"))));
    });
    EXPECT_EQ(app->configReadString("/Settings/HiddenHubs", wxString()), hub->address());
    EXPECT_TRUE(pumpUntil([this] { return view().status(1) == "0 Hubs active, 1 total"; }))
        << readFile(home.file("vnx.log"));
    menu("menuItemRefresh");
    EXPECT_TRUE(pumpUntil([&] { return hubsShown() == 0; })) << readFile(home.file("vnx.log"));

    hideHubs([](wxDialog& d) {
        auto* list = XRCCTRL(d, "listBox", wxListBox);
        ASSERT_EQ(list->GetCount(), 1u);
        list->SetSelection(0);
        click(dynamic_cast<wxButton*>(d.FindWindow(XRCID("delButton"))));
    });
    EXPECT_EQ(app->configReadString("/Settings/HiddenHubs", wxString()), "");
}

}  // namespace
