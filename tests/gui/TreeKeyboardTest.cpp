// The tree as a user reaches it through the display, keys and mouse: the
// focused item's context menu from the menu key, Shift+F10 and a right
// click, and the focused item kept in view as the keys move it.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>

#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "tests/gui/WindowCommandsFixture.h"

using namespace testing_support;

namespace {

constexpr uint32_t kDevices = 40;  // more than the tree shows at once

class TreeKeyboardTest : public WindowCommandsTest {
protected:
    void SetUp() override {
        WindowCommandsTest::SetUp();
        feed(hubRecord());
        feed(groupRecord(1));
        for (uint32_t address = 1; address <= kDevices; ++address) {
            DeviceEvent device = deviceRecord(address, 1);
            device.product = wxString::Format("Device %02u", address);
            feed(device);
        }
        tree().ExpandAll();
        view().frame()->Show();
        ASSERT_TRUE(waitShown(view().frame()));
    }

    // The popup menu that `act` opens over the tree, closed again with
    // Escape as a user would; null when none opened.
    wxMenu* menuOpenedBy(const std::function<void()>& act) {
        wxMenu* opened = nullptr;
        const auto onOpen = [&](wxMenuEvent& event) {
            if (event.IsPopup() && !opened) {
                opened = event.GetMenu();
                tree().CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
            }
            event.Skip();
        };
        tree().Bind(wxEVT_MENU_OPEN, onOpen);
        act();
        pumpUntil([&] { return opened != nullptr; });
        settleWindows();
        tree().Unbind(wxEVT_MENU_OPEN, onOpen);
        return opened;
    }

    wxString focusedText() const {
        const wxTreeItemId item = window->focusedItem();
        return item.IsOk() ? tree().GetItemText(item) : wxString("(none)");
    }

    wxUIActionSimulator user;
};

// As the window starts, the keyboard is in the tree on its first item,
// without a click: the keys move through the tree at once, and Shift+F10
// opens the menu of the item they reach.
TEST_F(TreeKeyboardTest, AtStartTheTreeHasTheKeyboardOnItsFirstItem) {
    window->start();
    // The user's keyboard goes to the window (with no window manager it
    // follows the pointer); nothing here puts it into the tree.
    const wxRect place = view().frame()->GetScreenRect();
    user.MouseMove(place.GetRight() - 10, place.GetBottom() - 10);
    EXPECT_TRUE(pumpUntil([this] { return wxWindow::FindFocus() == &tree(); }))
        << "the keyboard is in "
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() : "no window");
    EXPECT_EQ(window->focusedItem(), tree().GetRootItem()) << focusedText();
    EXPECT_TRUE(tree().IsSelected(tree().GetRootItem()));

    user.Char(WXK_DOWN);
    EXPECT_TRUE(pumpUntil([this] { return window->focusedItem() == hubItem(); })) << focusedText();
    wxMenu* opened = menuOpenedBy([this] { user.Char(WXK_F10, wxMOD_SHIFT); });
    EXPECT_EQ(opened, view().serverMenu());
}

// The tree's item-menu event serves the mouse and the keyboard alike.
TEST_F(TreeKeyboardTest, TheFocusedItemsMenuOpensFromTheKeyboardAndTheMouse) {
    const struct {
        const char* how;
        std::function<wxTreeItemId()> item;
        std::function<wxMenu*(GUIController&)> menu;
    } cases[] = {
        {"menu key", [this] { return deviceItem(3); },
         [](GUIController& w) { return w.view().deviceMenu(); }},
        {"Shift+F10", [this] { return hubItem(); },
         [](GUIController& w) { return w.view().serverMenu(); }},
        {"right click", [this] { return groupItem(1); },
         [](GUIController& w) { return w.view().groupMenu(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const wxTreeItemId item = c.item();
        const std::string how = c.how;
        if (how == "right click") {
            focus(deviceItem(1));  // the click moves the focus
        } else {
            focus(item);
            ASSERT_TRUE(focusForTyping(&tree()));
        }
        wxMenu* opened = menuOpenedBy([&] {
            if (how == "menu key") {
                user.Char(WXK_MENU);
            } else if (how == "Shift+F10") {
                user.Char(WXK_F10, wxMOD_SHIFT);
            } else {
                tree().EnsureVisible(item);
                settleWindows();
                wxRect place;
                ASSERT_TRUE(tree().GetBoundingRect(item, place, true));
                user.MouseMove(tree().ClientToScreen(place.GetPosition() + wxPoint(3, 3)));
                user.MouseClick(wxMOUSE_BTN_RIGHT);
            }
        });
        EXPECT_EQ(opened, c.menu(*window));
        EXPECT_EQ(window->focusedItem(), item) << focusedText();
    }
}

// Home, End and the arrow keys move the focus through the tree, and the
// focused item is always in view.
TEST_F(TreeKeyboardTest, TheKeysKeepTheFocusedItemInView) {
    const wxTreeItemId root = tree().GetRootItem();
    const wxTreeItemId last = deviceItem(kDevices);
    const struct {
        const char* keys;
        int key;
        int times;
        std::function<wxTreeItemId()> reached;
    } steps[] = {
        // Items in order: the root, the hub, the group, devices 1 to 40;
        // about twenty fit in the window.
        {"End", WXK_END, 1, [&] { return last; }},
        {"Home", WXK_HOME, 1, [&] { return root; }},
        {"Down x 24", WXK_DOWN, 24, [this] { return deviceItem(22); }},
        {"Up x 20", WXK_UP, 20, [this] { return deviceItem(2); }},
        {"Left", WXK_LEFT, 1, [this] { return groupItem(1); }},
    };
    focus(root);
    ASSERT_TRUE(focusForTyping(&tree()));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        const wxTreeItemId wanted = step.reached();
        for (int i = 0; i < step.times; ++i)
            user.Char(step.key);
        EXPECT_TRUE(pumpUntil([&] {
            return window->focusedItem() == wanted && tree().IsVisible(wanted);
        })) << focusedText()
            << " visible: " << tree().IsVisible(window->focusedItem());
    }
    saveScreenshot(view().frame(), "main-window-tree-keyboard");
}

}  // namespace
