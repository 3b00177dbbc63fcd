/*
 * Builds the fixture's records and drives the window through them. The record builders fill a hub,
 * group or device of hub "VX02-Hub" (serial "S7") with fixed names. SetUp gives a PeerApplication
 * a client id and an AskingController before the GUIController is built on it. Each feed posts a
 * record on the bus and pumps pending events, so the window has handled the record when feed
 * returns. Lookups go through the controller's find methods, and command delivers a menu event to
 * the frame's handler as the toolkit would.
 */
#include "tests/gui/WindowCommandsFixture.h"

#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include "core/Bus.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "tests/support/gui/AskingController.h"

namespace testing_support {

// Two distinct fixed UUIDs, so a test can tell a group or device held by this client from one held
// by another.
const std::array<uint8_t, 16> kOurUuid = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const std::array<uint8_t, 16> kOtherUuid = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};

ConnectionEvent hubRecord(uint16_t connectionId, int32_t state) {
    ConnectionEvent hub;
    hub.serverName = "VX02-Hub";
    hub.serverSerial = "S7";
    hub.host = "hub7.example";
    hub.port = 18574;
    hub.secure = true;
    hub.connectionId = connectionId;
    hub.state = state;
    return hub;
}

GroupEvent groupRecord(uint8_t group, uint8_t state, bool mine, uint16_t connectionId) {
    GroupEvent g;
    g.connectionId = connectionId;
    g.group = group;
    g.state = state;
    g.serverName = "VX02-Hub";
    g.serverSerial = "S7";
    g.nickname = wxString::Format("Group %u", unsigned(group));
    g.connectionUUID = kOurUuid;
    // Only state 2 (in use) gets a holder: ours when mine, else the other client's. Any other
    // state leaves the holder value-initialized, whatever mine says.
    g.boundConnectionUUID = state == 2 ? (mine ? kOurUuid : kOtherUuid) : std::array<uint8_t, 16>{};
    return g;
}

DeviceEvent deviceRecord(uint32_t address, uint8_t group, uint8_t state, bool mine,
                         uint16_t connectionId) {
    DeviceEvent d;
    d.vendor = "Acme";
    d.product = "Scanner";
    d.idVendor = 0x1234;
    d.idProduct = 0x5678;
    d.address = address;
    d.connectionId = connectionId;
    d.group = group;
    d.state = state;
    d.serverName = "VX02-Hub";
    d.serverSerial = "S7";
    d.deviceSerial = "D1";
    d.connectionUUID = kOurUuid;
    // Devices follow the same holder rule as groups.
    d.boundConnectionUUID = state == 2 ? (mine ? kOurUuid : kOtherUuid) : std::array<uint8_t, 16>{};
    return d;
}

void WindowCommandsTest::SetUp() {
    GuiTest::SetUp();
    app = std::make_unique<PeerApplication>(wxString::FromUTF8(home.path()));
    // The client id is written before the controller exists, so the controller finds it from its
    // first moment.
    app->configWriteString("/Settings/ClientId", "test-client");
    // An administration run asks its script's questions through the
    // process's controller.
    app->controller = std::make_unique<AskingController>();
    // Built on the raw application pointer, so the window must go before app does.
    window = std::make_unique<GUIController>("MemoryLog", app.get(), false);
    ASSERT_TRUE(window->hasFrame());
}

void WindowCommandsTest::TearDown() {
    // The window is stopped and destroyed first, then pending windows are settled, and only then
    // is the application it points to released.
    if (window) {
        window->stop();
        window.reset();
    }
    settleWindows();
    app.reset();
    GuiTest::TearDown();
}

void WindowCommandsTest::feed(const ConnectionEvent& hub) {
    postMessage(EVT_CONNECTION_CHANGED, hub);
    pumpPending();
}

void WindowCommandsTest::feed(const GroupEvent& group) {
    postMessage(EVT_GROUP_CHANGED, group);
    pumpPending();
}

void WindowCommandsTest::feed(const DeviceEvent& device) {
    postMessage(EVT_DEVICE_CHANGED, device);
    pumpPending();
}

wxTreeItemId WindowCommandsTest::hubItem(uint16_t connectionId) const {
    return window->findConnectionItem(connectionId);
}

wxTreeItemId WindowCommandsTest::groupItem(uint8_t group, uint16_t connectionId) const {
    return window->findGroupItem(connectionId, group);
}

wxTreeItemId WindowCommandsTest::deviceItem(uint32_t address, uint16_t connectionId) const {
    return window->findDeviceItem(address, connectionId);
}

void WindowCommandsTest::focus(const wxTreeItemId& item) {
    // Clearing the selection first leaves this item as the only selected one, even in a tree that
    // keeps several selected.
    tree().UnselectAll();
    tree().SelectItem(item);
    tree().SetFocusedItem(item);
}

void WindowCommandsTest::command(const char* itemName) {
    // XRCID turns the resource name into the id the menu item carries. ProcessEvent handles the
    // event synchronously, so the command has run when this returns.
    wxCommandEvent event(wxEVT_MENU, XRCID(itemName));
    event.SetEventObject(view().frame());
    view().frame()->GetEventHandler()->ProcessEvent(event);
}

}  // namespace testing_support
