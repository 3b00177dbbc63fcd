// The menus open in the process, as the toolkit tells of them: a popup menu
// counts as open from its opening to its closing, and its closing is told.

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "gui/OpenMenuTracker.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

class OpenMenuTrackerTest : public GuiTest {};

TEST_F(OpenMenuTrackerTest, APopupMenuIsOpenUntilItClosesAndItsClosingIsTold) {
    int closings = 0;
    OpenMenuTracker menus([&] { ++closings; });
    wxMenu menu;
    menu.Append(wxID_ANY, "Item");
    auto* more = new wxMenu;
    more->Append(wxID_ANY, "Another item");
    menu.AppendSubMenu(more, "More");

    bool openWhileShown = false;
    int closingsWhileShown = -1;
    const auto onOpen = [&](wxMenuEvent& event) {
        event.Skip();
        frame()->CallAfter([&] {
            openWhileShown = menus.anyOpen();
            closingsWhileShown = closings;
            // The menu holds the keyboard: the user closes it.
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    };
    frame()->Bind(wxEVT_MENU_OPEN, onOpen);
    ASSERT_TRUE(waitShown(frame()));
    frame()->PopupMenu(&menu);
    settleWindows();
    frame()->Unbind(wxEVT_MENU_OPEN, onOpen);

    EXPECT_TRUE(openWhileShown);
    EXPECT_EQ(closingsWhileShown, 0);
    EXPECT_FALSE(menus.anyOpen());
    EXPECT_EQ(closings, 1);
}

}  // namespace
