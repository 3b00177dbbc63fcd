// The keyboard stays in the tree when items leave it. Whatever goes (a
// hidden or ended hub with all below it, a closed hub's groups and devices,
// a group, a device gone or moved to another group), the tree keeps the
// keyboard on the nearest item that remains, selected and described by the
// info panel, and the keys go on from there; a device that moves stays the
// one the keys are on. Items the mouse hides by closing an item above them
// leave the keyboard on the item closed. A hub whose devices are in use is
// hidden from the keyboard only on a clear yes: the question starts on No.
//
// Driven through the display as a keyboard-only user drives the window (the
// mouse only where it closes items), under a window manager, as such users
// have it.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

// After the message dialog it extends; it does not include it itself.
// clang-format off
#include <wx/generic/msgdlgg.h>
// clang-format on

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/payloads/HostPortPayload.h"
#include "core/records/RecordStates.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/TreeItemData.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/gui/WindowManager.h"

using namespace testing_support;

namespace {

constexpr uint16_t kHubA = 7;
constexpr uint16_t kHubB = 8;
constexpr uint16_t kHubC = 9;

// "Hub A", "Hub B" and "Hub C", each at an address of its own.
ConnectionEvent namedHub(uint16_t connectionId, ConnectionPhase state = ConnectionPhase::LoggedIn) {
    ConnectionEvent hub = hubRecord(connectionId, static_cast<int32_t>(state));
    const char letter = static_cast<char>('A' + (connectionId - kHubA));
    hub.serverName = wxString::Format("Hub %c", letter);
    hub.serverSerial = wxString::Format("S%c", letter);
    hub.host = wxString::Format("hub%c.example", letter);
    return hub;
}

// The record with which the client drops a hub the user has hidden.
ConnectionEvent hiddenHub(uint16_t connectionId) {
    ConnectionEvent hub = namedHub(connectionId, ConnectionPhase::Ended);
    hub.clientError = static_cast<int32_t>(ClientError::HiddenHub);
    return hub;
}

// "Device <address>" in a group of a hub.
DeviceEvent namedDevice(uint32_t address, uint8_t group, ItemState state = ItemState::Free,
                        uint16_t connectionId = kHubA) {
    DeviceEvent device =
        deviceRecord(address, group, static_cast<uint8_t>(state), true, connectionId);
    device.product = wxString::Format("Device %u", unsigned(address));
    return device;
}

class TreeKeepsKeyboardUnderAManagerTest : public UnderAManager<WindowCommandsTest> {
protected:
    // The window as the program starts it: the manager hands it the
    // keyboard, which starts in the tree.
    void startWindow() {
        window->start();
        ASSERT_TRUE(waitShown(view().frame()));
        ASSERT_TRUE(pumpUntil([this] { return wxWindow::FindFocus() == &tree(); }))
            << "the keyboard is in " << focusName();
    }

    // Hub A: groups 1 (devices 1 to 3), 2 (device 4) and 3 (none); hub B:
    // group 1 (device 5); hub C: nothing. Items gone come back, moved ones
    // go back, and every item with children is open.
    void showTree(ItemState devicesOfHubA = ItemState::Free) {
        app->configWriteBool(config::kHideUnauthorized.key, false);
        for (uint16_t id : {kHubA, kHubB, kHubC})
            feed(namedHub(id));
        for (uint8_t group : {1, 2, 3})
            feed(groupRecord(group));
        feed(groupRecord(1, 1, true, kHubB));
        for (uint32_t address : {1, 2, 3})
            feed(namedDevice(address, 1, devicesOfHubA));
        feed(namedDevice(4, 2, devicesOfHubA));
        feed(namedDevice(5, 1, ItemState::Free, kHubB));
        tree().ExpandAll();
        settleWindows();
    }

    // The items in the order the arrow keys pass them.
    std::vector<wxTreeItemId> rows() const {
        std::vector<wxTreeItemId> order;
        std::function<void(const wxTreeItemId&)> add = [&](const wxTreeItemId& item) {
            order.push_back(item);
            if (!tree().IsExpanded(item))
                return;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree().GetFirstChild(item, cookie); child.IsOk();
                 child = tree().GetNextChild(item, cookie))
                add(child);
        };
        add(tree().GetRootItem());
        return order;
    }

    // From the root down to the item with the arrow key, as a user goes.
    void keysTo(const wxTreeItemId& item) {
        focus(tree().GetRootItem());
        const std::vector<wxTreeItemId> order = rows();
        for (size_t row = 0; row < order.size() && order[row] != item; ++row)
            user.Char(WXK_DOWN);
        EXPECT_TRUE(pumpUntil([&] { return window->focusedItem() == item; }))
            << "the keys reached " << focusedText() << ", not " << textOf(item);
    }

    // The popup menu the key (the menu key unless told) opens over the
    // tree, with what `inside` types into it once it is open; null when none
    // opened.
    wxMenu* menuFromKey(const std::function<void()>& inside, int key = WXK_MENU,
                        int modifiers = wxMOD_NONE) {
        wxMenu* opened = nullptr;
        const auto onOpen = [&](wxMenuEvent& event) {
            if (event.IsPopup() && !opened) {
                opened = event.GetMenu();
                tree().CallAfter(inside);
            }
            event.Skip();
        };
        tree().Bind(wxEVT_MENU_OPEN, onOpen);
        user.Char(key, modifiers);
        pumpUntil([&] { return opened != nullptr; });
        settleWindows();
        tree().Unbind(wxEVT_MENU_OPEN, onOpen);
        return opened;
    }

    // The menu of the item's kind; null for the root, which has none.
    wxMenu* menuOf(const wxTreeItemId& item) const {
        const TreeItemData* data = window->itemData(item);
        if (recordOf<ConnectionEvent>(data))
            return view().serverMenu();
        if (recordOf<GroupEvent>(data))
            return view().groupMenu();
        if (recordOf<DeviceEvent>(data))
            return view().deviceMenu();
        return nullptr;
    }

    // Whether the info panel describes the item: the row that names such
    // an item holds its name.
    bool panelShows(const wxTreeItemId& item) const {
        const auto hasRow = [this](const wxString& label, const wxString& value) {
            for (int row = 0; row < GUIController::PANE_ROWS; ++row) {
                if (view().paneLabel(row) == label && view().paneValue(row) == value)
                    return true;
            }
            return false;
        };
        const TreeItemData* data = window->itemData(item);
        if (item == tree().GetRootItem())
            return view().paneLabel(1) == "Manager";
        if (const auto* hub = recordOf<ConnectionEvent>(data))
            return hasRow("Name:", hub->serverName);
        if (const auto* group = recordOf<GroupEvent>(data))
            return hasRow("Group Name:", group->nickname);
        if (const auto* device = recordOf<DeviceEvent>(data))
            return hasRow("Product:", device->product);
        return false;
    }

    // A click on the button beside the item that opens and closes it.
    void clickExpanderOf(const wxTreeItemId& item) {
        tree().EnsureVisible(item);
        settleWindows();
        wxRect label;
        ASSERT_TRUE(tree().GetBoundingRect(item, label, true));
        const int y = label.GetTop() + label.GetHeight() / 2;
        std::vector<int> onButton;
        for (int x = 0; x < label.GetLeft(); ++x) {
            int flags = 0;
            if (tree().HitTest(wxPoint(x, y), flags) == item &&
                (flags & wxTREE_HITTEST_ONITEMBUTTON))
                onButton.push_back(x);
        }
        ASSERT_FALSE(onButton.empty()) << "no button beside " << textOf(item);
        user.MouseMove(tree().ClientToScreen(wxPoint(onButton[onButton.size() / 2], y)));
        user.MouseClick();
    }

    std::vector<wxString> selectedTexts() const {
        wxArrayTreeItemIds selected;
        tree().GetSelections(selected);
        std::vector<wxString> texts;
        for (const wxTreeItemId item : selected)
            texts.push_back(textOf(item));
        return texts;
    }

    wxString textOf(const wxTreeItemId& item) const {
        return item.IsOk() ? tree().GetItemText(item) : wxString("(none)");
    }

    wxString focusedText() const { return textOf(window->focusedItem()); }

    static wxString focusName() {
        const wxWindow* focused = wxWindow::FindFocus();
        return focused ? focused->GetName() + " (" + focused->GetClassInfo()->GetClassName() + ")"
                       : wxString("no window");
    }

    wxUIActionSimulator user;
};

// Each case starts from the whole tree with the keys on an item, makes
// items go as the client does, and then expects the keyboard in the tree on
// the nearest item that remains: selected alone, in the info panel, the
// menu key opens its menu and the arrow keys move on from it.
TEST_F(TreeKeepsKeyboardUnderAManagerTest, TheKeysGoOnFromTheNearestItemThatRemains) {
    startWindow();
    const struct {
        const char* what;
        std::function<wxTreeItemId()> start;  // where the keys go first
        std::function<void()> remove;
        std::function<wxTreeItemId()> nearest;  // where they are afterwards
    } cases[] = {
        {"a hidden hub: the next one", [this] { return hubItem(kHubB); },
         [this] { feed(hiddenHub(kHubB)); }, [this] { return hubItem(kHubC); }},
        {"an ended hub, at F5: the one before", [this] { return hubItem(kHubC); },
         [this] {
             feed(namedHub(kHubC, ConnectionPhase::Ended));
             ASSERT_TRUE(hubItem(kHubC).IsOk()) << "an ended hub stays until a refresh";
             user.Char(WXK_F5);
         },
         [this] { return hubItem(kHubB); }},
        {"a hidden hub with the device the keys are on: the next hub",
         [this] { return deviceItem(2); }, [this] { feed(hiddenHub(kHubA)); },
         [this] { return hubItem(kHubB); }},
        {"a closed hub's groups and devices: the hub", [this] { return deviceItem(4); },
         [this] { feed(namedHub(kHubA, ConnectionPhase::Closing)); },
         [this] { return hubItem(kHubA); }},
        {"a closed hub, when closed hubs are hidden: the one before",
         [this] { return hubItem(kHubC); },
         [this] {
             app->configWriteBool(config::kHideUnauthorized.key, true);
             feed(namedHub(kHubC, ConnectionPhase::Closing));
         },
         [this] { return hubItem(kHubB); }},
        {"a group with the device the keys are on: the next group",
         [this] { return deviceItem(4); },
         [this] { feed(groupRecord(2, static_cast<uint8_t>(ItemState::Gone))); },
         [this] { return groupItem(3); }},
        {"the last device of its group: the one before", [this] { return deviceItem(3); },
         [this] { feed(namedDevice(3, 1, ItemState::Gone)); }, [this] { return deviceItem(2); }},
        {"a device moved to another group: the device in its new place",
         [this] { return deviceItem(2); }, [this] { feed(namedDevice(2, 3)); },
         [this] {
             const wxTreeItemId device = deviceItem(2);
             return device.IsOk() && tree().GetItemParent(device) == groupItem(3) ? device
                                                                                  : wxTreeItemId();
         }},
        {"the last hub: the root", [this] { return hubItem(kHubA); },
         [this] {
             // The others go first: the keys stay on hub A meanwhile.
             feed(hiddenHub(kHubB));
             feed(hiddenHub(kHubC));
             EXPECT_EQ(window->focusedItem(), hubItem(kHubA)) << focusedText();
             EXPECT_EQ(selectedTexts(), std::vector<wxString>{textOf(hubItem(kHubA))});
             feed(hiddenHub(kHubA));
         },
         [this] { return tree().GetRootItem(); }},
        {"another device: nothing changes", [this] { return deviceItem(1); },
         [this] { feed(namedDevice(3, 1, ItemState::Gone)); }, [this] { return deviceItem(1); }},
        {"the far end of a Shift selection: its start", [this] { return deviceItem(1); },
         [this] {
             user.Char(WXK_DOWN, wxMOD_SHIFT);
             ASSERT_TRUE(pumpUntil([this] { return tree().IsSelected(deviceItem(2)); }));
             feed(namedDevice(2, 1, ItemState::Gone));
         },
         [this] { return deviceItem(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showTree();
        keysTo(c.start());
        c.remove();
        const bool handedOver = pumpUntil([&] {
            const wxTreeItemId nearest = c.nearest();
            return nearest.IsOk() && window->focusedItem() == nearest;
        });
        EXPECT_TRUE(handedOver) << "the keys are on " << focusedText();
        if (!handedOver)
            continue;  // nothing after holds either
        const wxTreeItemId nearest = c.nearest();
        EXPECT_EQ(selectedTexts(), std::vector<wxString>{textOf(nearest)});
        EXPECT_EQ(wxWindow::FindFocus(), &tree()) << "the keyboard is in " << focusName();
        EXPECT_TRUE(pumpUntil([&] { return panelShows(nearest); }))
            << "the panel shows " << view().paneLabel(0) << " " << view().paneValue(0);

        if (wxMenu* menu = menuOf(nearest)) {
            EXPECT_EQ(menuFromKey([] { wxUIActionSimulator().Char(WXK_ESCAPE); }), menu);
            EXPECT_TRUE(pumpUntil([this] { return wxWindow::FindFocus() == &tree(); }))
                << "after the menu the keyboard is in " << focusName();
        }
        // Down to the next row, or up from the last one; the root alone has
        // neither until a hub comes back.
        if (rows().size() == 1)
            feed(namedHub(kHubB));
        const std::vector<wxTreeItemId> order = rows();
        const auto at = std::find(order.begin(), order.end(), nearest);
        ASSERT_NE(at, order.end());
        const bool last = at + 1 == order.end();
        const wxTreeItemId next = last ? *(at - 1) : *(at + 1);
        user.Char(last ? WXK_UP : WXK_DOWN);
        EXPECT_TRUE(pumpUntil([&] {
            return window->focusedItem() == next && tree().IsSelected(next);
        })) << "the arrow key left the keys on "
            << focusedText() << ", not " << textOf(next);
    }
    saveScreenshot(view().frame(), "tree-keeps-keyboard");
}

// The mouse closes an item above the one the keys are on (its button
// beside it): the closed item becomes the one the keys are on, selected
// alone and in the info panel, and every key works from it. The root opens
// again at once, and the keys are then on the root. A close that hides
// nothing the keys are on leaves them where they are.
TEST_F(TreeKeepsKeyboardUnderAManagerTest, TheKeysGoOnFromTheItemTheMouseClosesAboveThem) {
    startWindow();
    const struct {
        const char* what;
        std::function<wxTreeItemId()> start;      // where the keys go first
        std::function<wxTreeItemId()> closed;     // whose button is clicked
        std::function<wxTreeItemId()> keysAfter;  // where they are afterwards
        bool shiftDown = false;  // a Shift+Down first, into a mixed selection the window clears
    } cases[] = {
        {"the device's group", [this] { return deviceItem(2); }, [this] { return groupItem(1); },
         [this] { return groupItem(1); }},
        {"the device's hub", [this] { return deviceItem(4); }, [this] { return hubItem(kHubA); },
         [this] { return hubItem(kHubA); }},
        {"the group's hub", [this] { return groupItem(1, kHubB); },
         [this] { return hubItem(kHubB); }, [this] { return hubItem(kHubB); }},
        {"the root", [this] { return deviceItem(5, kHubB); },
         [this] { return tree().GetRootItem(); }, [this] { return tree().GetRootItem(); }},
        {"the far end of a Shift selection: its start", [this] { return groupItem(1); },
         [this] { return groupItem(1); }, [this] { return groupItem(1); }, true},
        {"another hub's group: nothing changes", [this] { return deviceItem(5, kHubB); },
         [this] { return groupItem(1); }, [this] { return deviceItem(5, kHubB); }},
    };
    wxTreeItemId activated;
    const auto onActivated = [&](wxTreeEvent& event) {
        activated = event.GetItem();
        event.Skip();
    };
    tree().Bind(wxEVT_TREE_ITEM_ACTIVATED, onActivated);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showTree();
        keysTo(c.start());
        if (c.shiftDown) {
            user.Char(WXK_DOWN, wxMOD_SHIFT);
            ASSERT_TRUE(pumpUntil([this] { return selectedTexts().empty(); }));
        }
        ASSERT_NO_FATAL_FAILURE(clickExpanderOf(c.closed()));
        const wxTreeItemId item = c.keysAfter();
        const bool rootOpened = c.closed() == tree().GetRootItem();
        EXPECT_TRUE(pumpUntil([&] { return rootOpened == tree().IsExpanded(c.closed()); }))
            << "the click did not close " << textOf(c.closed());
        const bool handedOver = pumpUntil([&] { return window->focusedItem() == item; });
        EXPECT_TRUE(handedOver) << "the keys are on " << focusedText();
        if (!handedOver)
            continue;  // nothing after holds either
        EXPECT_EQ(selectedTexts(), std::vector<wxString>{textOf(item)});
        EXPECT_EQ(wxWindow::FindFocus(), &tree()) << "the keyboard is in " << focusName();
        EXPECT_TRUE(pumpUntil([&] { return panelShows(item); }))
            << "the panel shows " << view().paneLabel(0) << " " << view().paneValue(0);
        if (item == groupItem(1))
            saveScreenshot(view().frame(), "tree-keys-after-collapse");

        // The menu key and Shift+F10 open its menu (the root has none).
        if (wxMenu* menu = menuOf(item)) {
            const auto escape = [] { wxUIActionSimulator().Char(WXK_ESCAPE); };
            EXPECT_EQ(menuFromKey(escape), menu) << "menu key";
            EXPECT_EQ(menuFromKey(escape, WXK_F10, wxMOD_SHIFT), menu) << "Shift+F10";
        }
        // Return and a space activate it.
        const int activators[] = {WXK_RETURN, WXK_SPACE};
        for (const int key : activators) {
            activated = wxTreeItemId();
            user.Char(key);
            EXPECT_TRUE(pumpUntil([&] { return activated == item; }))
                << "key " << key << " activated " << textOf(activated);
        }
        // The arrows, End and Home move on from it.
        const std::vector<wxTreeItemId> order = rows();
        const auto at = std::find(order.begin(), order.end(), item);
        ASSERT_NE(at, order.end());
        ASSERT_NE(at + 1, order.end());
        const struct {
            int key;
            wxTreeItemId reached;
        } moves[] = {
            {WXK_DOWN, *(at + 1)},
            {WXK_UP, item},
            {WXK_END, order.back()},
            {WXK_HOME, order.front()},
        };
        for (const auto& move : moves) {
            user.Char(move.key);
            EXPECT_TRUE(pumpUntil([&] {
                return window->focusedItem() == move.reached && tree().IsSelected(move.reached);
            })) << "key "
                << move.key << " left the keys on " << focusedText() << ", not "
                << textOf(move.reached);
        }
    }
    tree().Unbind(wxEVT_TREE_ITEM_ACTIVATED, onActivated);
}

// Hide Hub from the keys, on a hub whose devices this client uses: the
// question starts on No (the keyboard is on the No button, the default), so
// a Return or a space typed at once keeps the hub; Alt+Y hides it, and once
// the client has dropped it the keys go on from the next hub.
TEST_F(TreeKeepsKeyboardUnderAManagerTest, AHubInUseIsHiddenFromTheKeysOnlyOnYes) {
    startWindow();
    showTree(ItemState::InUse);
    MessageRecorder hides({EVT_HIDE_HUB});
    const struct {
        const char* answer;
        std::function<void()> type;
        bool hides;
    } answers[] = {
        // Return presses the focused button, else the default one; a space
        // only the focused one.
        {"Return at once", [this] { user.Char(WXK_RETURN); }, false},
        {"a space at once", [this] { user.Char(WXK_SPACE); }, false},
        {"Alt+Y", [this] { user.Char('y', wxMOD_ALT); }, true},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.answer);
        const size_t hiddenBefore = hides.count(EVT_HIDE_HUB);
        keysTo(hubItem(kHubA));
        wxString asked;
        {
            ModalExpectations modals{
                expectModalShown<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
                    asked = box.GetMessage();
                    EXPECT_TRUE(pumpUntil([&box] { return box.IsActive(); }))
                        << "the manager did not hand the box the keyboard";
                    saveScreenshot(&box, "hide-hub-in-use-question");
                    a.type();
                    EXPECT_TRUE(pumpUntil([&box] { return !box.IsModal(); }))
                        << "the box stayed open";
                    return wxID_CANCEL;  // only if it stayed open
                })};
            // The menu's last item, reached from the other end.
            EXPECT_EQ(menuFromKey([] {
                          wxUIActionSimulator keys;
                          keys.Char(WXK_UP);
                          keys.Char(WXK_RETURN);
                      }),
                      view().serverMenu());
            EXPECT_TRUE(pumpUntil([&] { return modals.remaining() == 0; }));
        }
        settleWindows();
        EXPECT_TRUE(asked.StartsWith("Devices of this hub are in use.")) << asked;
        EXPECT_EQ(hides.count(EVT_HIDE_HUB) - hiddenBefore, a.hides ? 1U : 0U);
        EXPECT_EQ(window->focusedItem(), hubItem(kHubA)) << focusedText();
    }
    const std::vector<HostPortPayload> hidden = hides.payloads<HostPortPayload>(EVT_HIDE_HUB);
    ASSERT_EQ(hidden.size(), 1U);
    EXPECT_EQ(hidden[0].host, "hubA.example");

    // The client drops the hub it was told to hide.
    feed(hiddenHub(kHubA));
    EXPECT_EQ(window->focusedItem(), hubItem(kHubB)) << focusedText();
    EXPECT_EQ(wxWindow::FindFocus(), &tree()) << "the keyboard is in " << focusName();
    user.Char(WXK_DOWN);
    EXPECT_TRUE(pumpUntil([this] { return window->focusedItem() == groupItem(1, kHubB); }))
        << focusedText();
}

}  // namespace
