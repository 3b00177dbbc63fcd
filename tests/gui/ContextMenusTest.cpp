// The context menus as a right-click prepares them: which menu an item gets,
// and the labels and enabled states its record and the auto-use settings
// give.
#include <gtest/gtest.h>
#include <wx/menu.h>

#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/TreeItemData.h"
#include "tests/gui/MenuTestSupport.h"
#include "tests/gui/WindowCommandsFixture.h"

using namespace testing_support;

namespace {

class ContextMenusTest : public WindowCommandsTest {
protected:
    struct ItemState {
        wxString label;
        bool enabled;
    };
    static ItemState stateOf(wxMenu* menu, const char* name) {
        wxMenuItem* item = menu ? menuItemNamed(*menu, name) : nullptr;
        if (!item) {
            ADD_FAILURE() << "no item " << name;
            return {};
        }
        return {item->GetItemLabelText(), item->IsEnabled()};
    }
};

// The hub, group and device items each get their own shared menu from the view. The root and an
// invalid id get null, and so does any item that carries no record.
TEST_F(ContextMenusTest, EachKindOfItemGetsItsMenuAndTheRootNone) {
    feed(hubRecord());
    feed(groupRecord(1));
    feed(deviceRecord(11, 1));
    EXPECT_EQ(window->prepareContextMenu(tree().GetRootItem()), nullptr);
    EXPECT_EQ(window->prepareContextMenu(hubItem()), view().serverMenu());
    EXPECT_EQ(window->prepareContextMenu(groupItem(1)), view().groupMenu());
    EXPECT_EQ(window->prepareContextMenu(deviceItem(11)), view().deviceMenu());
    EXPECT_EQ(window->prepareContextMenu(wxTreeItemId()), nullptr);
    // An item without a record (none the window makes) has no menu either.
    const wxTreeItemId bare = tree().AppendItem(tree().GetRootItem(), "bare");
    EXPECT_EQ(window->prepareContextMenu(bare), nullptr);
}

// The controller is destroyed and built again because the HideMenuItems setting is read only when
// the menus are built. Stopping it first ends the old window before a new one takes its place.
// "Hide Hub" removes hideHubMenuItem, and "DeviceMenu^Assign Local Name" removes
// deviceNicknameMenuItem from the device menu; items not named stay, such as the two rename items
// checked here.
TEST_F(ContextMenusTest, TheWindowsMenusArePrunedByTheSettingsAtStart) {
    window->stop();
    window.reset();
    app->configWriteString("/General/HideMenuItems", "Hide Hub,DeviceMenu^Assign Local Name");
    window = std::make_unique<GUIController>("MemoryLog", app.get(), false);
    ASSERT_TRUE(window->hasFrame());
    EXPECT_EQ(menuItemNamed(*view().serverMenu(), "hideHubMenuItem"), nullptr);
    EXPECT_NE(menuItemNamed(*view().serverMenu(), "renameServerMenuItem"), nullptr);
    EXPECT_EQ(menuItemNamed(*view().deviceMenu(), "deviceNicknameMenuItem"), nullptr);
    EXPECT_EQ(menuItemNamed(*view().deviceMenu(), "hotKeysMenuItem"), nullptr);
    EXPECT_NE(menuItemNamed(*view().groupMenu(), "renameGroupMenuItem"), nullptr);
}

// Rename needs a serial: the empty one disables it whatever the state. Among the states tried,
// only 3 disables it. The web interface and hide items stay enabled in every case. The same hub
// record is fed again with each case's fields, updating the one hub item.
TEST_F(ContextMenusTest, HubMenuAllowsALocalNameOnlyWithASerialAndNotWhileConnecting) {
    const struct {
        const char* serial;
        int32_t state;
        bool renameEnabled;
    } cases[] = {
        {"S7", 1, true}, {"S7", 2, true}, {"S7", 3, false},
        {"S7", 4, true}, {"S7", 5, true}, {"", 1, false},
    };
    for (const auto& c : cases) {
        ConnectionEvent hub = hubRecord();
        hub.serverSerial = c.serial;
        hub.state = c.state;
        feed(hub);
        wxMenu* menu = window->prepareContextMenu(hubItem());
        ASSERT_EQ(menu, view().serverMenu());
        EXPECT_EQ(stateOf(menu, "renameServerMenuItem").enabled, c.renameEnabled)
            << "serial \"" << c.serial << "\" state " << c.state;
        EXPECT_TRUE(stateOf(menu, "menuItemConnectWebUi").enabled);
        EXPECT_TRUE(stateOf(menu, "hideHubMenuItem").enabled);
    }
}

// Only a group in state 2 that is mine lets the device item choose by its own state: 2 gives
// "Disconnect from Device", anything else "Connect to Device". A group in state 2 that is not mine
// gives a disabled "In use elsewhere...". Any other group state gives "Connect to Group".
TEST_F(ContextMenusTest, DeviceMenuFollowsTheGroupAndTheDevice) {
    const struct {
        uint8_t groupState;
        bool groupMine;
        uint8_t deviceState;
        const char* label;
        bool enabled;
    } cases[] = {
        {1, true, 1, "Connect to Group", true},
        {3, true, 1, "Connect to Group", true},  // any state but 2
        {2, false, 2, "In use elsewhere...", false},
        {2, false, 1, "In use elsewhere...", false},
        {2, true, 2, "Disconnect from Device", true},
        {2, true, 1, "Connect to Device", true},
    };
    // The hub is fed once. Group 1 and device 11 are fed again with each case, so their records
    // change in place.
    feed(hubRecord());
    for (const auto& c : cases) {
        feed(groupRecord(1, c.groupState, c.groupMine));
        feed(deviceRecord(11, 1, c.deviceState, c.groupMine));
        const wxTreeItemId device = deviceItem(11);
        ASSERT_TRUE(device.IsOk());
        wxMenu* menu = window->prepareContextMenu(device);
        ASSERT_EQ(menu, view().deviceMenu());
        const ItemState use = stateOf(menu, "shareMenuItem");
        EXPECT_EQ(use.label, c.label) << int(c.groupState) << c.groupMine << int(c.deviceState);
        EXPECT_EQ(use.enabled, c.enabled) << int(c.groupState) << c.groupMine;
        EXPECT_TRUE(stateOf(menu, "deviceNicknameMenuItem").enabled);
    }
}

// A group key of "1" flips the label to "Disable Auto Connect" and disables connecting once. A hub
// key or the "All" key of "1" also disables it but leaves the label as "Enable Auto Connect". "0"
// and "yes" count as unset, as in rows three and six. With state 2, "Disconnect from Group" or "In
// use elsewhere..." replaces "Connect to Group".
TEST_F(ContextMenusTest, GroupMenuFollowsTheGroupAndItsAutoUseSettings) {
    const struct {
        const char* group;  // "/AutoConnect/S7.1"
        const char* hub;    // "/AutoShare/S7"
        const char* all;    // "/AutoShare/All"
        uint8_t state;
        bool mine;
        const char* autoLabel;
        const char* useLabel;
        bool useEnabled;
    } cases[] = {
        {"", "", "", 1, true, "Enable Auto Connect", "Connect to Group", true},
        {"1", "", "", 1, true, "Disable Auto Connect", "Connect to Group", false},
        {"0", "", "", 1, true, "Enable Auto Connect", "Connect to Group", true},
        {"", "1", "", 1, true, "Enable Auto Connect", "Connect to Group", false},
        {"", "", "1", 1, true, "Enable Auto Connect", "Connect to Group", false},
        {"", "", "yes", 1, true, "Enable Auto Connect", "Connect to Group", true},
        {"", "", "", 2, true, "Enable Auto Connect", "Disconnect from Group", true},
        {"", "", "", 2, false, "Enable Auto Connect", "In use elsewhere...", false},
        {"1", "", "", 2, true, "Disable Auto Connect", "Disconnect from Group", false},
    };
    feed(hubRecord());
    for (const auto& c : cases) {
        // All three keys are written in every case, with "" for unset, so no value lingers from
        // the case before.
        app->configWriteString("/AutoConnect/S7.1", c.group);
        app->configWriteString("/AutoShare/S7", c.hub);
        app->configWriteString("/AutoShare/All", c.all);
        feed(groupRecord(1, c.state, c.mine));
        wxMenu* menu = window->prepareContextMenu(groupItem(1));
        ASSERT_EQ(menu, view().groupMenu());
        const std::string what = std::string("A=") + c.group + " H=" + c.hub + " L=" + c.all +
                                 " state " + std::to_string(c.state) + (c.mine ? " mine" : "");
        // The auto connect item is always enabled and never shown checked: its label alone tells
        // the state.
        const ItemState autoConnect = stateOf(menu, "enableAutoConnectGroupMenuItem");
        EXPECT_EQ(autoConnect.label, c.autoLabel) << what;
        EXPECT_TRUE(autoConnect.enabled) << what;
        EXPECT_FALSE(menuItemNamed(*menu, "enableAutoConnectGroupMenuItem")->IsChecked()) << what;
        const ItemState use = stateOf(menu, "connectOnceGroupMenuItem");
        EXPECT_EQ(use.label, c.useLabel) << what;
        EXPECT_EQ(use.enabled, c.useEnabled) << what;
        EXPECT_TRUE(stateOf(menu, "renameGroupMenuItem").enabled) << what;
    }
}

// The key is the hub's serial or its name, then "|" and the group's interface when that is
// qualified, then "." and the group id. For example, with both flags on and interface eth1, group
// 3 reads the name form "…|eth1.3".
TEST_F(ContextMenusTest, GroupKeysUseTheQualifiedHubName) {
    feed(hubRecord());
    GroupEvent group = groupRecord(3);
    group.serverInterfaceName = "eth1";
    feed(group);
    const struct {
        bool byName;
        bool byInterface;
        const char* key;
    } cases[] = {
        {false, false, "/AutoConnect/S7.3"},
        {true, false, "/AutoConnect/VX02-Hub.3"},
        {false, true, "/AutoConnect/S7|eth1.3"},
        {true, true, "/AutoConnect/VX02-Hub|eth1.3"},
    };
    for (const auto& c : cases) {
        app->qualifyByName = c.byName;
        app->qualifyByInterface = c.byInterface;
        // Only this case's key holds "1", and it is cleared again below. So a label of "Disable"
        // proves that this exact key was read.
        app->configWriteString(c.key, "1");
        EXPECT_EQ(
            stateOf(window->prepareContextMenu(groupItem(3)), "enableAutoConnectGroupMenuItem")
                .label,
            "Disable Auto Connect")
            << c.key;
        app->configWriteString(c.key, "");
    }
}

// The item's label is set only for the states the menu knows. For any other state the label is
// left as the previous popup made it, because the menu object is shared by every group item.
TEST_F(ContextMenusTest, AGroupInAnotherStateKeepsTheLabelOfThePreviousPopup) {
    feed(hubRecord());
    feed(groupRecord(1, 3));  // a state the menu has no label for
    // Never prepared: the layout's own text.
    const wxString initial = stateOf(view().groupMenu(), "connectOnceGroupMenuItem").label;
    EXPECT_EQ(stateOf(window->prepareContextMenu(groupItem(1)), "connectOnceGroupMenuItem").label,
              initial);
    // Group 2, in state 2 and mine, sets "Disconnect from Group"; preparing group 1 again
    // afterwards leaves that text in place.
    feed(groupRecord(2, 2, true));
    EXPECT_EQ(stateOf(window->prepareContextMenu(groupItem(2)), "connectOnceGroupMenuItem").label,
              "Disconnect from Group");
    EXPECT_EQ(stateOf(window->prepareContextMenu(groupItem(1)), "connectOnceGroupMenuItem").label,
              "Disconnect from Group");
}

// A device item whose parent is no group gets no menu. The device menu's label is also unchanged,
// so preparation stops before it touches the menu.
TEST_F(ContextMenusTest, ADeviceWhoseParentIsNoGroupHasNoMenu) {
    feed(hubRecord());
    feed(groupRecord(1));
    feed(deviceRecord(11, 1));
    // A device item hung below the hub itself (the window never makes one).
    const wxTreeItemId odd = tree().AppendItem(hubItem(), "odd");
    // The tree owns the item data set here and deletes it with the item.
    tree().SetItemData(odd, new TreeItemData(deviceRecord(12, 1)));
    const wxString before = stateOf(view().deviceMenu(), "shareMenuItem").label;
    EXPECT_EQ(window->prepareContextMenu(odd), nullptr);
    EXPECT_EQ(stateOf(view().deviceMenu(), "shareMenuItem").label, before);
}

}  // namespace
