// Context menus and the commands of the menu bar and the context menus.
// Most commands only post a message; the menus themselves are prepared in
// ContextMenus and pruned in MenuPruning.

#include <wx/frame.h>
#include <wx/menu.h>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/Language.h"
#include "core/payloads/EmptyPayload.h"
#include "core/payloads/HostPortPayload.h"
#include "core/payloads/ToggleAutoUseGroupPayload.h"
#include "core/records/AppExitRequestPayload.h"
#include "core/records/RecordStates.h"
#include "gui/AskYesNo.h"
#include "gui/ContextMenus.h"
#include "gui/GUIController.h"
#include "gui/HideHubsDialogController.h"
#include "gui/MainWindowLayout.h"
#include "gui/MenuPruning.h"
#include "gui/SettingsDialogController.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/SpecifyHubsDialogController.h"
#include "gui/TreeItemData.h"
#include "gui/WebAddress.h"

namespace {

// Whether this client uses a group of the hub item or a device below it:
// either ends with the hub.
bool usesItemsOf(const wxTreeCtrl& tree, const wxTreeItemId& hub) {
    const auto data = [&tree](const wxTreeItemId& item) {
        return dynamic_cast<const TreeItemData*>(tree.GetItemData(item));
    };
    wxTreeItemIdValue groups;
    for (wxTreeItemId groupItem = tree.GetFirstChild(hub, groups); groupItem.IsOk();
         groupItem = tree.GetNextChild(hub, groups)) {
        const auto* group = recordOf<GroupEvent>(data(groupItem));
        if (group && group->state == ItemState::InUse && isMine(*group))
            return true;
        wxTreeItemIdValue devices;
        for (wxTreeItemId item = tree.GetFirstChild(groupItem, devices); item.IsOk();
             item = tree.GetNextChild(groupItem, devices)) {
            const auto* device = recordOf<DeviceEvent>(data(item));
            if (device && device->state == ItemState::InUse && isMine(*device))
                return true;
        }
    }
    return false;
}

// Whether this client uses a group or device of a hub item at the host and
// port (a known hub's row: the host in any letter case).
bool usesItemsOfHubAt(const wxTreeCtrl& tree, const wxString& host, uint32_t port) {
    wxTreeItemIdValue hubs;
    const wxTreeItemId root = tree.GetRootItem();
    for (wxTreeItemId item = tree.GetFirstChild(root, hubs); item.IsOk();
         item = tree.GetNextChild(root, hubs)) {
        const auto* hub =
            recordOf<ConnectionEvent>(dynamic_cast<const TreeItemData*>(tree.GetItemData(item)));
        if (hub && hub->port > 0 && static_cast<uint32_t>(hub->port) == port &&
            hub->host.CmpNoCase(host) == 0 && usesItemsOf(tree, item))
            return true;
    }
    return false;
}

// The keys with which the tree moves its focused item.
bool movesFocus(int keyCode) {
    switch (keyCode) {
        case WXK_UP:
        case WXK_DOWN:
        case WXK_LEFT:
        case WXK_RIGHT:
        case WXK_HOME:
        case WXK_END:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_UP:
        case WXK_NUMPAD_DOWN:
        case WXK_NUMPAD_LEFT:
        case WXK_NUMPAD_RIGHT:
        case WXK_NUMPAD_HOME:
        case WXK_NUMPAD_END:
        case WXK_NUMPAD_PAGEUP:
        case WXK_NUMPAD_PAGEDOWN:
            return true;
        default:
            return false;
    }
}

}  // namespace

void GUIController::pruneMenu(wxMenu* menu, const wxString& title) {
    if (!menu)
        return;
    pruneMenuItems(*menu, title, readSetting(application, config::kShowMenuItems),
                   readSetting(application, config::kHideMenuItems),
                   getLanguageString("USE_DEVICES_ON_HUB_MENU_ITEM"),
                   getLanguageString(mainwindow::kHotKeysItem.labelKey));
}

wxMenu* GUIController::prepareContextMenu(const wxTreeItemId& item) {
    if (!item.IsOk() || item == tree->GetRootItem())
        return nullptr;
    const TreeItemData* data = itemData(item);
    if (const auto* hub = recordOf<ConnectionEvent>(data)) {
        prepareServerMenu(*serverMenu, *hub);
        return serverMenu.get();
    }
    if (const auto* device = recordOf<DeviceEvent>(data)) {
        if (!prepareDeviceMenu(*deviceMenu, *device, itemData(tree->GetItemParent(item))))
            return nullptr;
        return deviceMenu.get();
    }
    if (const auto* group = recordOf<GroupEvent>(data)) {
        prepareGroupMenu(*groupMenu, *group, *application);
        return groupMenu.get();
    }
    return nullptr;
}

// The right-clicked item becomes the focused one; an item of the current
// selection keeps the selection (it never mixes kinds), any other item
// becomes the only selected one. The menu's commands act on the focused item
// and the panel shows it, before the menu opens.
void GUIController::showContextMenu(const wxTreeItemId& item, const wxPoint& where) {
    if (!item.IsOk())
        return;
    if (!tree->IsSelected(item)) {
        tree->UnselectAll();
        tree->SelectItem(item);
    } else if (tree->GetFocusedItem() != item) {
        // The selection stays, so the window hears of no change.
        tree->SetFocusedItem(item);
        updateInfoPanel();
    }
    if (wxMenu* menu = prepareContextMenu(item))
        tree->PopupMenu(menu, where);  // the chosen command runs afterwards
}

// A right click, or the menu key on the focused item: the event names the
// item and where the menu goes (the click, or the item's own place).
void GUIController::handleTreeItemRightClick(wxTreeEvent& event) {
    if (event.GetItem().IsOk())
        showContextMenu(event.GetItem(), event.GetPoint());
}

// Shift+F10, the other key that opens a context menu, on the focused item,
// below its text. Every other key goes on to the tree; once the tree has
// moved the focus with a key, the focused item is scrolled into view (the
// tree moves it without scrolling).
void GUIController::handleTreeKeyDown(wxTreeEvent& event) {
    const wxKeyEvent& key = event.GetKeyEvent();
    const wxTreeItemId item = focusedItem();
    if (key.GetKeyCode() != WXK_F10 || key.GetModifiers() != wxMOD_SHIFT || !item.IsOk()) {
        if (movesFocus(key.GetKeyCode())) {
            SortedTreeCtrl* keyed = tree;
            keyed->CallAfter([keyed] {
                const wxTreeItemId focused = keyed->GetFocusedItem();
                if (focused.IsOk())
                    keyed->EnsureVisible(focused);
            });
        }
        event.Skip();
        return;
    }
    wxRect place;
    if (tree->GetBoundingRect(item, place, true))
        showContextMenu(item, wxPoint(place.GetLeft(), place.GetBottom()));
    else
        showContextMenu(item);
}

void GUIController::handleRefreshMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_REFRESH, EmptyPayload());
}

void GUIController::handlePreferencesMenuitemClick(wxCommandEvent&) {
    SettingsDialogController settings(frame, application);
}

void GUIController::handleExitMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
}

// The hub list dialogs run modally while they are built. They are not
// queued with the bus's message boxes: a box they post themselves (nothing
// selected, a row kept) must show on top of them.
void GUIController::handleKnownHubsMenuitemClick(wxCommandEvent&) {
    // The tree as it is when the user removes a row: records keep coming
    // while the dialog is open.
    SpecifyHubsDialogController knownHubs(frame, application,
                                          [this](const wxString& host, uint32_t port) {
                                              return usesItemsOfHubAt(*tree, host, port);
                                          });
}

void GUIController::handleHiddenHubsMenuitemClick(wxCommandEvent&) {
    HideHubsDialogController hiddenHubs(frame, application);
}

void GUIController::handleSystemMessagesMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_SHOW_LOG_VIEWER);
}

void GUIController::handleLatencyGraphMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_SHOW_LATENCY_GRAPH);
}

// The check mark follows the toolkit's own toggling; the key and the frame's
// style follow here.
void GUIController::handleAlwaysOnTopMenuitemClick(wxCommandEvent&) {
    const bool wasOnTop = readSetting(application, config::kAlwaysOnTop);
    application->configWriteBool(config::kAlwaysOnTop.key, !wasOnTop);
    long style = frame->GetWindowStyleFlag();
    if (wasOnTop)
        style &= ~wxSTAY_ON_TOP;
    else
        style |= wxSTAY_ON_TOP;
    frame->SetWindowStyleFlag(style);
}

void GUIController::handleOnlineManualMenuitemClick(wxCommandEvent&) {
    openInBrowser(kOnlineManualAddress, "handleOnlineManualMenuitemClick");
}

void GUIController::handleAboutMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_SHOW_ABOUT);
}

// The hub's page: its peer address, else the address the connection knows,
// else the hub's host; handed to the browser only when it is an address or
// a plain host name.
void GUIController::handleClickConnectWebUi(wxCommandEvent&) {
    auto* focused = recordOf<ConnectionEvent>(itemData(focusedItem()));
    if (!focused)
        return;
    ConnectionEvent& hub = *focused;
    if (hub.peer.empty())
        hub.peer = application->getConnectionIpAsString(hub.connectionId);
    const wxString host = hub.peer.empty() ? hub.host : hub.peer;
    const wxString address = hubWebAddress(host);
    if (!address.empty())
        openInBrowser(address, "handleClickConnectWebUi");
}

// Hiding a hub ends the use of its groups and devices: the user is asked
// first when this client uses any.
void GUIController::handleHideHubMenuitemClick(wxCommandEvent&) {
    const wxTreeItemId item = focusedItem();
    const auto* focused = recordOf<ConnectionEvent>(itemData(item));
    if (!focused)
        return;
    const ConnectionEvent& hub = *focused;
    if (hub.host.empty() || hub.port == 0)
        return;
    const wxString listed = "," + readSetting(application, config::kHiddenHubs) + ",";
    if (listed.Contains(wxString::Format(",%s:%u,", hub.host, unsigned(hub.port))))
        return;
    const HostPortPayload request(hub.host, hub.port);
    if (usesItemsOf(*tree, item) &&
        !askYesNo(getLanguageString("HIDE_HUB_IN_USE_QUESTION"), wxICON_QUESTION, frame))
        return;
    postMessage(EVT_HIDE_HUB, request);
}

// One message per selected group, in tree order, whichever was clicked.
void GUIController::handleAutoConnectGroupMenuitemClick(wxCommandEvent&) {
    wxArrayTreeItemIds selected;
    tree->GetSelections(selected);
    for (size_t i = 0; i < selected.size(); ++i) {
        const wxTreeItemId item = selected[i];
        const auto* selectedGroup = recordOf<GroupEvent>(itemData(item));
        if (!selectedGroup)
            continue;
        const GroupEvent& group = *selectedGroup;
        ToggleAutoUseGroupPayload toggle;
        toggle.serverSerial = group.serverSerial;
        toggle.serverName = group.serverName;
        toggle.serverInterfaceName = group.serverInterfaceName;
        toggle.group = group.group;
        toggle.connectionId = group.connectionId;
        toggle.state = group.state;
        postMessage(EVT_TOGGLE_AUTO_USE_GROUP, toggle);
    }
}
