/*
 * Builds the lookup tables for the main window from the constants in the layout header. The
 * frame's table lists the tree followed by a label and a value text for every info-panel row. The
 * message list's table gives its OK button as the default button. The menus come with their items
 * in order, the menu bar first.
 */
#include "gui/MainWindowLayout.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "gui/GUIController.h"
#include "gui/MessageListCtrl.h"
#include "gui/SortedTreeCtrl.h"

namespace mainwindow {

wxString paneLabelName(int row) {
    // Row 3 gives "paneTextL3", matching the value name "paneTextR3".
    return wxString::Format("paneTextL%i", row);
}

wxString paneValueName(int row) {
    return wxString::Format("paneTextR%i", row);
}

WindowLookup frameLookup() {
    WindowLookup lookup{
        kFrameName, true, wxSize(kMinWidth, kMinHeight), nullptr, {lookupOf(kTree)}};
    for (int row = 0; row < GUIController::PANE_ROWS; ++row) {
        // The label is listed before the value, and neither has any style bits the code relies on.
        lookup.controls.push_back({paneLabelName(row), wxCLASSINFO(wxStaticText), 0});
        lookup.controls.push_back({paneValueName(row), wxCLASSINFO(wxStaticText), 0});
    }
    return lookup;
}

WindowLookup messageListLookup() {
    return {kMessageListName,
            false,
            kMessageListSize,
            kMessageListOk.name,
            {lookupOf(kMessageRows), lookupOf(kMessageListOk)}};
}

std::vector<MenuLookup> menuLookups() {
    return {
        {"ID_MENUBAR",
         {kRefreshItem, kPreferencesItem, kExitItem, kKnownHubsItem, kHiddenHubsItem,
          kHubCredentialsItem, kSystemMessagesItem, kLatencyGraphItem, kAlwaysOnTopItem,
          kOnlineManualItem, kAboutItem}},
        {kServerMenuName, {kConnectWebUiItem, kRenameHubItem, kHideHubItem}},
        {kGroupMenuName, {kConnectOnceItem, kAutoConnectItem, kRenameGroupItem}},
        {kDeviceMenuName, {kUseItem, kDeviceNameItem, kHotKeysItem}},
    };
}

}  // namespace mainwindow
