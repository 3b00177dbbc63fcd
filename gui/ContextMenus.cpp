#include "gui/ContextMenus.h"

#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include "core/Application.h"
#include "core/AutoUseRules.h"
#include "core/Language.h"
#include "core/QualifiedHubName.h"
#include "core/records/RecordStates.h"
#include "gui/TreeItemData.h"

namespace {

wxMenuItem* menuItem(wxMenu& menu, const char* name) {
    return menu.FindItem(XRCID(name));
}

void setItem(wxMenu& menu, const char* name, bool enabled) {
    if (wxMenuItem* item = menuItem(menu, name))
        item->Enable(enabled);
}

void setItem(wxMenu& menu, const char* name, const char* labelKey, bool enabled) {
    if (wxMenuItem* item = menuItem(menu, name)) {
        item->SetItemLabel(getLanguageString(labelKey));
        item->Enable(enabled);
    }
}

}  // namespace

void prepareServerMenu(wxMenu& menu, const ConnectionEvent& hub) {
    setItem(menu, "renameServerMenuItem",
            !hub.serverSerial.empty() && hub.state != ConnectionPhase::Connecting);
    setItem(menu, "menuItemConnectWebUi", true);
    setItem(menu, "hideHubMenuItem", true);
}

bool prepareDeviceMenu(wxMenu& menu, const DeviceEvent& device, const TreeItemData* parent) {
    const GroupEvent* parentGroup = recordOf<GroupEvent>(parent);
    if (!parentGroup)
        return false;
    const GroupEvent& group = *parentGroup;
    if (group.state != ItemState::InUse)
        setItem(menu, "shareMenuItem", "CONNECT_ONCE_GROUP_MENUITEM", true);
    else if (!isMine(group))
        setItem(menu, "shareMenuItem", "DEVICE_IN_USE_MENU_ITEM", false);
    else if (device.state == ItemState::InUse)
        setItem(menu, "shareMenuItem", "STOP_USING_MENU_ITEM", true);
    else
        setItem(menu, "shareMenuItem", "USE_MENU_ITEM", true);
    setItem(menu, "deviceNicknameMenuItem", true);
    return true;
}

void prepareGroupMenu(wxMenu& menu, const GroupEvent& group, Application& app) {
    const wxString hub = qualifyHubName(app.qualifyByName, app.qualifyByInterface, group.serverName,
                                        group.serverSerial, group.serverInterfaceName);
    const AutoUseCoverage coverage = AutoUseRules::readCoverage(app, hub, group.group);

    if (wxMenuItem* item = menuItem(menu, "enableAutoConnectGroupMenuItem")) {
        item->SetItemLabel(getLanguageString(coverage.group == "1"
                                                 ? "DISABLE_AUTOCONNECT_GROUP_MENUITEM"
                                                 : "ENABLE_AUTOCONNECT_GROUP_MENUITEM"));
        if (item->IsCheckable())
            item->Check(false);
        item->Enable(true);
    }

    const bool inUseElsewhere = group.state == ItemState::InUse && !isMine(group);
    if (wxMenuItem* item = menuItem(menu, "connectOnceGroupMenuItem")) {
        if (group.state == ItemState::Free)
            item->SetItemLabel(getLanguageString("CONNECT_ONCE_GROUP_MENUITEM"));
        else if (group.state == ItemState::InUse)
            item->SetItemLabel(getLanguageString(inUseElsewhere ? "GROUP_IN_USE_MENU_ITEM"
                                                                : "DISCONNECT_GROUP_MENUITEM"));
        // Any other state keeps the label of the previous popup.
        item->Enable(!coverage.covered() && !inUseElsewhere);
    }
}
