// A right click on an item of a selection of several: the item clicked
// becomes the focused one, the selection stays, the info panel shows the
// item clicked and the menu's commands act on it, not on the item the
// selection was last extended to. The window as the program starts it,
// under a window manager, against a simulated hub on loopback, driven with
// real clicks and keys; a command's effect is checked where it reaches the
// hub.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Bus.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/TreeItemData.h"
#include "hub/ProtocolMsg.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/gui/WindowWithSimHub.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace testing_support;

namespace {

constexpr uint16_t kConnection = 1;  // the client's first connection
constexpr uint32_t kLoopA = 1;
constexpr uint32_t kLoopB = 2;

class TreeMenuTest : public WindowWithSimHub {
protected:
    // A hub with one group of two devices, "Loop A" and "Loop B", and the
    // program's parts started as the window variant starts them, connected
    // to it; the group is in use by this client, and so both devices.
    void SetUp() override {
        WindowWithSimHub::SetUp();
        simhub::ignoreSigpipe();
        simhub::SimHubOptions options;
        simhub::SimGroup group;
        group.group = 1;
        group.nickname = "Loops";
        options.groups = {group};
        for (const uint32_t address : {kLoopA, kLoopB}) {
            simhub::SimDevice device;
            device.address = address;
            device.group = 1;
            device.product = address == kLoopA ? "Loop A" : "Loop B";
            device.serial = address == kLoopA ? "LOOP-A" : "LOOP-B";
            options.devices.push_back(device);
        }
        std::string error;
        loops = simhub::SimulatedHub::start(options, &error);
        ASSERT_TRUE(loops) << error;

        ProgramStart program("menu-test", "127.0.0.1:" + std::to_string(loops->port()));
        // The client's certificate is made beforehand: the first connection
        // does not wait for its key.
        const std::string certificate = home.file("client.pem");
        ASSERT_TRUE(simhub::writeClientCertificateFile(certificate,
                                                       simhub::makeSimCertificate(2048, "client")));
        program.otherSections = "[General]\nSSLClientCert=" + certificate + "\n";
        ASSERT_NO_FATAL_FAILURE(startProgram(program));

        ASSERT_TRUE(pumpUntil([this] { return device(kLoopA).IsOk() && device(kLoopB).IsOk(); }))
            << readFile(home.file("vnx.log"));
        useGroup(1, kConnection);
        ASSERT_TRUE(pumpUntil([this] { return inUse(kLoopA) && inUse(kLoopB); }))
            << text(device(kLoopA)) << ", " << text(device(kLoopB)) << "\n"
            << readFile(home.file("vnx.log"));
        tree().ExpandAll();
        settleWindows();
    }

    void TearDown() override {
        stopProgram();
        loops.reset();
        WindowWithSimHub::TearDown();
    }

    wxTreeItemId device(uint32_t address) const {
        return window->findDeviceItem(address, kConnection);
    }
    bool inUse(uint32_t address) const { return text(device(address)).EndsWith("(In use by you)"); }
    // The product the info panel shows (its row for a device).
    wxString panelProduct() const {
        return view().paneLabel(1) == "Product:" ? view().paneValue(1) : wxString();
    }
    // The products of the selected devices, in tree order.
    std::vector<wxString> selectedProducts() const {
        wxArrayTreeItemIds selected;
        tree().GetSelections(selected);
        std::vector<wxString> products;
        for (const wxTreeItemId item : selected) {
            const auto* record = recordOf<DeviceEvent>(window->itemData(item));
            products.push_back(record ? record->product : text(item));
        }
        return products;
    }

    // The pointer onto the item's text, as a user moves it.
    void pointAt(const wxTreeItemId& item) {
        wxRect place;
        ASSERT_TRUE(tree().GetBoundingRect(item, place, true));
        user.MouseMove(tree().ClientToScreen(place.GetPosition() + wxPoint(3, 3)));
    }

    // Click on Loop A, Ctrl+click on Loop B: both selected, the keys on B.
    void selectBothEndingOnB() {
        pointAt(device(kLoopA));
        user.MouseClick();
        ASSERT_TRUE(pumpUntil([this] {
            return window->focusedItem() == device(kLoopA) && selectedProducts().size() == 1;
        })) << text(window->focusedItem());
        pointAt(device(kLoopB));
        user.KeyDown(WXK_CONTROL);
        user.MouseClick();
        user.KeyUp(WXK_CONTROL);
        ASSERT_TRUE(pumpUntil([this] {
            return window->focusedItem() == device(kLoopB) && selectedProducts().size() == 2;
        })) << text(window->focusedItem());
        ASSERT_TRUE(pumpUntil([this] { return panelProduct() == "Loop B"; })) << panelProduct();
    }

    // A right click on Loop A; once its menu is open, what the panel shows,
    // the selection and the menu's labels are noted and `choose` types into
    // the menu.
    void rightClickOnA(const std::function<void()>& choose) {
        wxMenu* opened = nullptr;
        const auto onOpen = [&](wxMenuEvent& event) {
            if (event.IsPopup() && !opened) {
                opened = event.GetMenu();
                panelWithMenu = panelProduct();
                selectedWithMenu = selectedProducts();
                labelsWithMenu.clear();
                for (const wxMenuItem* entry : opened->GetMenuItems()) {
                    if (!entry->IsSeparator())
                        labelsWithMenu.push_back(entry->GetItemLabelText());
                }
                tree().CallAfter(choose);
            }
            event.Skip();
        };
        tree().Bind(wxEVT_MENU_OPEN, onOpen);
        pointAt(device(kLoopA));
        user.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(pumpUntil([&] { return opened != nullptr; })) << "no menu opened";
        settleWindows();
        tree().Unbind(wxEVT_MENU_OPEN, onOpen);
        EXPECT_EQ(opened, view().deviceMenu());
    }

    // What held once the menu was open: it offered to release the device
    // in use, the panel showed Loop A, both devices stayed selected; and the
    // keys are on Loop A.
    void expectTheMenuWasLoopAs() {
        EXPECT_EQ(labelsWithMenu,
                  (std::vector<wxString>{"Disconnect from Device", "Assign Local Name"}));
        EXPECT_EQ(panelWithMenu, "Loop A");
        EXPECT_EQ(selectedWithMenu, (std::vector<wxString>{"Loop A", "Loop B"}));
        EXPECT_EQ(window->focusedItem(), device(kLoopA)) << text(window->focusedItem());
    }

    // The hub of Loop A and Loop B, in this process.
    std::unique_ptr<simhub::SimulatedHub> loops;
    wxUIActionSimulator user;
    wxString panelWithMenu;
    std::vector<wxString> selectedWithMenu;
    std::vector<wxString> labelsWithMenu;
};

using TreeMenuUnderAManagerTest = UnderAManager<TreeMenuTest>;

// The commands of the device menu, chosen from the keys after a right
// click on Loop A while Loop A and Loop B are selected and the keys are on
// Loop B: each acts on Loop A, the panel shows Loop A from the moment the
// menu opens, and the selection stays.
TEST_F(TreeMenuUnderAManagerTest, TheDeviceMenuActsOnTheItemRightClickedInASelection) {
    // Assign Local Name, the menu's last item, reached from the other end:
    // the prompt proposes Loop A's name.
    ASSERT_NO_FATAL_FAILURE(selectBothEndingOnB());
    wxString proposed;
    {
        ModalExpectations modals{expectModal<wxTextEntryDialog>([&](wxTextEntryDialog& prompt) {
            proposed = prompt.GetValue();
            return wxID_CANCEL;
        })};
        rightClickOnA([] {
            wxUIActionSimulator keys;
            keys.Char(WXK_UP);
            keys.Char(WXK_RETURN);
        });
        EXPECT_TRUE(pumpUntil([&] { return modals.remaining() == 0; }));
    }
    expectTheMenuWasLoopAs();
    EXPECT_EQ(proposed, "Loop A");

    // Disconnect from Device, the first: the hub releases Loop A, and only
    // Loop A.
    ASSERT_NO_FATAL_FAILURE(selectBothEndingOnB());
    rightClickOnA([] {
        wxUIActionSimulator keys;
        keys.Char(WXK_DOWN);
        keys.Char(WXK_RETURN);
    });
    expectTheMenuWasLoopAs();
    EXPECT_TRUE(pumpUntil([this] { return loops->receivedCount(MSG_DEVICE_UNBIND) >= 1; }))
        << readFile(home.file("vnx.log"));
    EXPECT_TRUE(pumpUntil([this] { return !inUse(kLoopA); })) << text(device(kLoopA));
    pumpPending();
    std::vector<uint32_t> released;
    for (const std::string& bytes : loops->received(MSG_DEVICE_UNBIND)) {
        const ProtocolMsgPtr msg =
            copyProtocolMsg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        released.push_back(msg ? msgAddress(msg.get()) : 0);
    }
    EXPECT_EQ(released, std::vector<uint32_t>{kLoopA});
    EXPECT_TRUE(inUse(kLoopB)) << text(device(kLoopB));
    saveScreenshot(view().frame(), "tree-menu-on-clicked-item");
}

}  // namespace
