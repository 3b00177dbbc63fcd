/*
 * Sets the enabled state and, for some items, the label of each context menu's items just before
 * it pops up, finding items by their layout ids. Items the menu lacks are skipped. The device menu
 * depends on the group record above the device; the group menu labels its items from the auto-use
 * coverage read for the qualified hub name.
 */
#include "gui/ContextMenus.h"

#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include "core/Application.h"
#include "core/AutoUseRules.h"
#include "core/Language.h"
#include "core/QualifiedHubName.h"
#include "core/records/RecordStates.h"
#include "gui/MainWindowLayout.h"
#include "gui/TreeItemData.h"

namespace {

// Null when this menu has no item with the layout's id; both setItem overloads then change
// nothing.
wxMenuItem* menuItem(wxMenu& menu, const LayoutMenuItem& layoutItem) {
    return menu.FindItem(layoutItem.id());
}

void setItem(wxMenu& menu, const LayoutMenuItem& layoutItem, bool enabled) {
    if (wxMenuItem* item = menuItem(menu, layoutItem))
        item->Enable(enabled);
}

void setItem(wxMenu& menu, const LayoutMenuItem& layoutItem, const char* labelKey, bool enabled) {
    if (wxMenuItem* item = menuItem(menu, layoutItem)) {
        item->SetItemLabel(getLanguageString(labelKey));
        item->Enable(enabled);
    }
}

}  // namespace

void prepareServerMenu(wxMenu& menu, const ConnectionEvent& hub) {
    // Renaming needs the hub's serial and is refused while the connection is still being made.
    setItem(menu, mainwindow::kRenameHubItem,
            !hub.serverSerial.empty() && hub.state != ConnectionPhase::Connecting);
    setItem(menu, mainwindow::kConnectWebUiItem, true);
    setItem(menu, mainwindow::kHideHubItem, true);
}

bool prepareDeviceMenu(wxMenu& menu, const DeviceEvent& device, const TreeItemData* parent) {
    const GroupEvent* parentGroup = recordOf<GroupEvent>(parent);
    // Without a group record as parent nothing is set, and false tells the caller so.
    if (!parentGroup)
        return false;
    const GroupEvent& group = *parentGroup;
    // The first match wins: a group not in use offers connect-once; one used elsewhere shows a
    // disabled in-use label; otherwise the device's own state picks stop-using or use.
    if (group.state != ItemState::InUse)
        setItem(menu, mainwindow::kUseItem, "CONNECT_ONCE_GROUP_MENUITEM", true);
    else if (!isMine(group))
        setItem(menu, mainwindow::kUseItem, "DEVICE_IN_USE_MENU_ITEM", false);
    else if (device.state == ItemState::InUse)
        setItem(menu, mainwindow::kUseItem, "STOP_USING_MENU_ITEM", true);
    else
        setItem(menu, mainwindow::kUseItem, "USE_MENU_ITEM", true);
    setItem(menu, mainwindow::kDeviceNameItem, true);
    return true;
}

void prepareGroupMenu(wxMenu& menu, const GroupEvent& group, Application& app) {
    const wxString hub = qualifyHubName(app.qualifyByName, app.qualifyByInterface, group.serverName,
                                        group.serverSerial, group.serverInterfaceName);
    const AutoUseCoverage coverage = AutoUseRules::readCoverage(app, hub, group.group);

    if (wxMenuItem* item = menuItem(menu, mainwindow::kAutoConnectItem)) {
        // The label offers to disable only when the group's coverage reads "1"; any other value
        // offers to enable.
        item->SetItemLabel(getLanguageString(coverage.group == "1"
                                                 ? "DISABLE_AUTOCONNECT_GROUP_MENUITEM"
                                                 : "ENABLE_AUTOCONNECT_GROUP_MENUITEM"));
        // A checkable item is left unticked, since the label alone carries the state.
        if (item->IsCheckable())
            item->Check(false);
        item->Enable(true);
    }

    // Connect-once is disabled while auto-use rules cover the group or another user holds it.
    const bool inUseElsewhere = group.state == ItemState::InUse && !isMine(group);
    if (wxMenuItem* item = menuItem(menu, mainwindow::kConnectOnceItem)) {
        if (group.state == ItemState::Free)
            item->SetItemLabel(getLanguageString("CONNECT_ONCE_GROUP_MENUITEM"));
        else if (group.state == ItemState::InUse)
            item->SetItemLabel(getLanguageString(inUseElsewhere ? "GROUP_IN_USE_MENU_ITEM"
                                                                : "DISCONNECT_GROUP_MENUITEM"));
        // Any other state keeps the label of the previous popup.
        item->Enable(!coverage.covered() && !inUseElsewhere);
    }
}
