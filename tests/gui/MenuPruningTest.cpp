// Context-menu items removed by "/General/HideMenuItems" and
// "/General/ShowMenuItems", on the layout's own menus.
#include <gtest/gtest.h>
#include <wx/menu.h>

#include <vector>

#include "core/Language.h"
#include "gui/MenuPruning.h"
#include "tests/gui/MenuTestSupport.h"
#include "tests/gui/WindowCommandsFixture.h"

using namespace testing_support;

namespace {

using Labels = std::vector<wxString>;

// A window loads the layout the menus come from.
class MenuPruningTest : public WindowCommandsTest {
protected:
    // Prunes a fresh layout menu as the window does, with the given setting
    // values, and returns what is left.
    Labels pruned(const char* name, const wxString& hide, const wxString& show = wxString()) {
        // A fresh menu on every call, since pruning removes items from it.
        std::unique_ptr<wxMenu> menu = layoutMenu(name);
        // layoutMenu has reported the failure already; the empty list then fails the comparison
        // too.
        if (!menu)
            return {};
        // The show list comes before the hide list here, the reverse of this helper's parameters;
        // the last two are the current language's texts of the use-all and hot-keys items.
        pruneMenuItems(*menu, name, show, hide, getLanguageString("USE_DEVICES_ON_HUB_MENU_ITEM"),
                       getLanguageString("HOTKEYS_EVENT_HANDLER_MENU_ITEM"));
        return menuLabels(*menu);
    }
};

// The server menu left by pruning with both lists empty.
const Labels kServerMenu = {"Open Web UI", "-", "Assign Local Name", "Hide Hub"};
const Labels kDeviceMenu = {"Connect to Device", "-", "Assign Local Name"};  // no hot keys
// The first item's label is set by each popup.
const Labels kGroupMenuAfterItsFirst = {"Enable Auto Connect", "-", "Assign Local Name"};

TEST_F(MenuPruningTest, TheHideListRemovesByLabelAndOptionalMenuName) {
    const struct {
        const char* hide;
        Labels server;
        Labels device;
    } cases[] = {
        {"", kServerMenu, kDeviceMenu},
        {"Hide Hub", {"Open Web UI", "-", "Assign Local Name"}, kDeviceMenu},
        {"DeviceMenu^Assign Local Name", kServerMenu, {"Connect to Device", "-"}},
        {"ServerMenu^Assign Local Name", {"Open Web UI", "-", "Hide Hub"}, kDeviceMenu},
        {"Assign Local Name", {"Open Web UI", "-", "Hide Hub"}, {"Connect to Device", "-"}},
        // A blank after a comma belongs to the next piece, which then
        // matches nothing.
        {"Hide Hub, Assign Local Name", {"Open Web UI", "-", "Assign Local Name"}, kDeviceMenu},
        {"hide hub", kServerMenu, kDeviceMenu},  // other letter case
        {"Hide Hub,", {"Open Web UI", "-", "Assign Local Name"}, kDeviceMenu},
        {",,Hide Hub,,", {"Open Web UI", "-", "Assign Local Name"}, kDeviceMenu},
        {"GroupMenu^Hide Hub", kServerMenu, kDeviceMenu},
        {"Servermenu^Hide Hub", kServerMenu, kDeviceMenu},  // the name is case-sensitive
        {"Open Web UI,Assign Local Name,Hide Hub", {"-"}, {"Connect to Device", "-"}},
        {"Open Web UI\tCtrl+W", {"-", "Assign Local Name", "Hide Hub"}, kDeviceMenu},
        {"Connect to Device", kServerMenu, {"-", "Assign Local Name"}},
    };
    // Both menus are pruned with the same list, so a "Menu^" prefix limits a piece to the menu of
    // that name.
    for (const auto& c : cases) {
        EXPECT_EQ(pruned("ServerMenu", c.hide), c.server) << "hide \"" << c.hide << "\"";
        EXPECT_EQ(pruned("DeviceMenu", c.hide), c.device) << "hide \"" << c.hide << "\"";
    }
}

TEST_F(MenuPruningTest, TheHotKeysItemAlwaysGoesAndGroupMenusAreNotPruned) {
    std::unique_ptr<wxMenu> device = layoutMenu("DeviceMenu");
    ASSERT_TRUE(device);
    // The layout has a hot-keys item, yet pruning with an empty list removes it.
    EXPECT_NE(menuItemNamed(*device, "hotKeysMenuItem"), nullptr);
    EXPECT_EQ(pruned("DeviceMenu", ""), kDeviceMenu);
    // The window never prunes the group menu; its own items stay as they are.
    std::unique_ptr<wxMenu> group = layoutMenu("GroupMenu");
    ASSERT_TRUE(group);
    Labels labels = menuLabels(*group);
    ASSERT_EQ(labels.size(), 4u);
    // The first label is dropped, since each popup sets it.
    labels.erase(labels.begin());
    EXPECT_EQ(labels, kGroupMenuAfterItsFirst);
}

TEST_F(MenuPruningTest, InAnotherLanguageTheListNamesThatLanguagesTexts) {
    setLanguage("DE-DE");
    const wxString hide = getLanguageString("HIDE_HUB_MENU_ITEM");
    const wxString hotKeys = getLanguageString("HOTKEYS_EVENT_HANDLER_MENU_ITEM");
    // The German text must differ from the English one, or the cases below would prove nothing.
    ASSERT_NE(hide, "Hide Hub");
    for (const auto& c : std::vector<std::pair<wxString, Labels>>{
             {"", {"Web", hide}},
             {"Hide Hub", {"Web", hide}},  // the English text names nothing here
             {hide, {"Web"}},
             {"ServerMenu^" + hide, {"Web"}},
         }) {
        app->configWriteString("/General/HideMenuItems", c.first);
        wxMenu menu;
        menu.Append(wxID_ANY, "Web");
        menu.Append(wxID_ANY, hide);
        menu.Append(wxID_ANY, hotKeys);
        // Unlike the helper, the window reads its lists from the settings, just written above.
        window->pruneMenu(&menu, "ServerMenu");
        EXPECT_EQ(menuLabels(menu), c.second) << c.first;
    }
    // Puts English back for the tests that follow.
    setLanguage("EN-US");
}

TEST_F(MenuPruningTest, UseAllStaysOnlyWhenTheShowListNamesIt) {
    for (const auto& c : std::vector<std::pair<wxString, bool>>{
             {"", false},
             {"Use All on this Hub", true},
             {"Other,Use All on this Hub,More", true},
             {"xxUse All on this Hubxx", true},  // a plain substring search
             {"use all on this hub", false},
         }) {
        wxMenu menu;
        menu.Append(wxID_ANY, "Open Web UI");
        menu.Append(wxID_ANY, "Use All on this Hub");
        // Nothing hidden; the use-all item stays only if the show list contains its text, with
        // letter case counted.
        pruneMenuItems(menu, "ServerMenu", c.first, "", "Use All on this Hub", "Hot-Keys...");
        const Labels expected =
            c.second ? Labels{"Open Web UI", "Use All on this Hub"} : Labels{"Open Web UI"};
        EXPECT_EQ(menuLabels(menu), expected) << "show \"" << c.first << "\"";
    }
}

TEST_F(MenuPruningTest, RunsOfSeparatorsCollapseAndEndsStay) {
    wxMenu menu;
    menu.AppendSeparator();
    menu.Append(wxID_ANY, "a");
    menu.AppendSeparator();
    menu.Append(wxID_ANY, "x");
    menu.AppendSeparator();
    menu.Append(wxID_ANY, "b");
    menu.AppendSeparator();
    menu.AppendSeparator();
    menu.AppendSeparator();
    menu.Append(wxID_ANY, "c");
    menu.AppendSeparator();
    pruneMenuItems(menu, "ServerMenu", "", "x", "Use All", "Hot-Keys...");
    // The run of three separators becomes one, the two around the removed "x" merge, and the
    // separators at both ends stay.
    EXPECT_EQ(menuLabels(menu), (Labels{"-", "a", "-", "b", "-", "c", "-"}));
}

TEST_F(MenuPruningTest, LabelsAreComparedWithoutMnemonicsAndTheFirstMatchGoes) {
    wxMenu menu;
    menu.Append(wxID_ANY, "&Same");
    menu.Append(wxID_ANY, "Same\tCtrl+S");
    // Both labels equal the hidden text once mnemonics and accelerators are dropped, but only the
    // first is removed.
    pruneMenuItems(menu, "DeviceMenu", "", "S&ame", "Use All", "Hot-Keys...");
    ASSERT_EQ(menu.GetMenuItemCount(), 1u);
    EXPECT_EQ(menu.FindItemByPosition(0)->GetItemLabel(), "Same\tCtrl+S");
}

}  // namespace
