// The tree of hubs, groups and devices: built, relabelled, sorted and pruned
// from the records of the bus, and the use toggles behind a double-click.
// The window's handlers of the records run before the model's and pass each
// record on, so the tree shows a record before the model stores it.

#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/statusbr.h>

#include <functional>

#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "core/HubLineSource.h"
#include "core/Language.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupBindAckEvent.h"
#include "core/records/GroupEvent.h"
#include "core/records/RecordStates.h"
#include "gui/GUIController.h"
#include "gui/ResourceImages.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/TreeItemData.h"
#include "gui/TreeTexts.h"
#include "gui/UseToggle.h"

namespace {

constexpr int kTreeImageSize = 16;

// Replaces an item's record; the tree releases only the record it holds
// when the item goes, so the old one is released here.
void replaceItemData(wxTreeCtrl* tree, const wxTreeItemId& item, TreeItemData* data) {
    wxTreeItemData* old = tree->GetItemData(item);
    tree->SetItemData(item, data);
    delete old;
}

// The first item `depth` levels below the root (hubs 1, groups 2, devices 3)
// for which `matches` holds; an invalid item when there is none.
wxTreeItemId findItemAtDepth(const wxTreeCtrl* tree, int depth,
                             const std::function<bool(const wxTreeItemId&)>& matches) {
    if (!tree || !tree->GetRootItem().IsOk())
        return wxTreeItemId();
    std::function<wxTreeItemId(const wxTreeItemId&, int)> below = [&](const wxTreeItemId& parent,
                                                                      int level) -> wxTreeItemId {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
             item = tree->GetNextChild(parent, cookie)) {
            const wxTreeItemId found =
                level == depth ? (matches(item) ? item : wxTreeItemId()) : below(item, level + 1);
            if (found.IsOk())
                return found;
        }
        return wxTreeItemId();
    };
    return below(tree->GetRootItem(), 1);
}

}  // namespace

// --- Lookups ---

TreeItemData* GUIController::itemData(const wxTreeItemId& item) const {
    if (!tree || !item.IsOk())
        return nullptr;
    return dynamic_cast<TreeItemData*>(tree->GetItemData(item));
}

wxTreeItemId GUIController::focusedItem() const {
    return tree ? tree->GetFocusedItem() : wxTreeItemId();
}

wxTreeItemId GUIController::findConnectionItem(uint16_t connectionId) const {
    return findItemAtDepth(tree, 1, [this, connectionId](const wxTreeItemId& item) {
        const auto* record = recordOf<ConnectionEvent>(itemData(item));
        return record && record->connectionId == connectionId;
    });
}

wxTreeItemId GUIController::findGroupItem(uint16_t connectionId, uint8_t group) const {
    return findItemAtDepth(tree, 2, [this, connectionId, group](const wxTreeItemId& item) {
        const auto* record = recordOf<GroupEvent>(itemData(item));
        return record && record->connectionId == connectionId && record->group == group;
    });
}

wxTreeItemId GUIController::findDeviceItem(uint32_t address, uint16_t connectionId) const {
    return findItemAtDepth(tree, 3, [this, address, connectionId](const wxTreeItemId& item) {
        const auto* record = recordOf<DeviceEvent>(itemData(item));
        return record && record->address == address && record->connectionId == connectionId;
    });
}

bool GUIController::hubLoggedIn(uint16_t connectionId) const {
    const auto* record = recordOf<ConnectionEvent>(itemData(findConnectionItem(connectionId)));
    return record && record->state == ConnectionPhase::LoggedIn;
}

HubLineSource GUIController::hubLineSource(uint16_t connectionId) const {
    const auto* record = recordOf<ConnectionEvent>(itemData(findConnectionItem(connectionId)));
    if (!record)
        return HubLineSource{connectionId,
                             wxString::Format("connection %u", unsigned(connectionId))};
    return hubLineSourceOf(*record);
}

int GUIController::countActiveHubs() const {
    if (!tree || !tree->GetRootItem().IsOk())
        return 0;
    int active = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId hub = tree->GetFirstChild(tree->GetRootItem(), cookie); hub.IsOk();
         hub = tree->GetNextChild(tree->GetRootItem(), cookie)) {
        const auto* record = recordOf<ConnectionEvent>(itemData(hub));
        if (record && record->state == ConnectionPhase::LoggedIn)
            ++active;
    }
    return active;
}

wxString GUIController::deviceDescription(uint32_t address, uint16_t connectionId) const {
    const wxTreeItemId device = findDeviceItem(address, connectionId);
    if (!device.IsOk())
        return wxString();
    // A device that asks for a password is free: its label is its name.
    wxString name = tree->GetItemText(device);
    name.Trim(true);
    const wxTreeItemId hub = findConnectionItem(connectionId);
    return hub.IsOk() ? wxString::Format("%s (%s)", name, tree->GetItemText(hub)) : name;
}

// --- Texts ---

wxString GUIController::deviceLabel(const DeviceEvent& device) {
    return ::deviceLabel(device);
}

int GUIController::deviceImage(const DeviceEvent& device) {
    return ::deviceImage(device);
}

// --- Construction ---

void GUIController::buildImageList() {
    imageList = new wxImageList(kTreeImageSize, kTreeImageSize, true, TREE_IMAGE_COUNT);
    for (const char* file : TREE_IMAGE_FILES) {
        wxBitmap bitmap = resourceBitmap(file);
        if (!bitmap.IsOk()) {
            // A blank in its place keeps the indices of the others.
            wxLogWarning("The tree image %s is missing", file);
            bitmap = wxBitmap(kTreeImageSize, kTreeImageSize);
        }
        imageList->Add(bitmap);
    }
    tree->AssignImageList(imageList);
}

void GUIController::addTreeRoot() {
    tree->AddRoot(getLanguageString("TREE_ROOT_LABEL"), IMAGE_MONITOR_LINK, IMAGE_MONITOR_LINK,
                  new TreeItemData());
}

// --- Helpers ---

void GUIController::sortChildrenOf(const wxTreeItemId& item) {
    if (item.IsOk())
        tree->SortChildren(item);
}

void GUIController::updateHubCountStatus() {
    const wxTreeItemId root = tree->GetRootItem();
    const int total = root.IsOk() ? static_cast<int>(tree->GetChildrenCount(root, false)) : 0;
    statusBar->SetStatusText(hubCountStatus(countActiveHubs(), total), 1);
}

void GUIController::removeEndedHubs() {
    const wxTreeItemId root = tree ? tree->GetRootItem() : wxTreeItemId();
    if (!root.IsOk())
        return;
    wxTreeItemIdValue cookie;
    wxTreeItemId hub = tree->GetFirstChild(root, cookie);
    while (hub.IsOk()) {
        // The next sibling first: the current one may go.
        const wxTreeItemId next = tree->GetNextSibling(hub);
        const auto* record = recordOf<ConnectionEvent>(itemData(hub));
        if (record && record->state == ConnectionPhase::Ended)
            tree->Delete(hub);
        hub = next;
    }
    // The count names the hubs the tree still shows, as does the root's panel.
    updateHubCountStatus();
    scheduleInfoPanelUpdate();
}

// --- Bus handlers ---

void GUIController::handleConnectionChanged(wxThreadEvent& event) {
    event.Skip();
    ConnectionEvent hub;
    if (!tree || !readPayload(event, &hub))
        return;
    if (hub.clientError == ClientError::HiddenHub) {
        const wxTreeItemId item = findConnectionItem(hub.connectionId);
        if (item.IsOk())
            tree->Delete(item);  // with its children
    } else {
        const bool hideClosed = readSetting(application, config::kHideUnauthorized);
        const HubItemLook look = hubItemLook(hub);
        wxTreeItemId item = findConnectionItem(hub.connectionId);
        wxString keptPeer;
        if (item.IsOk()) {
            if (const auto* old = recordOf<ConnectionEvent>(itemData(item)))
                keptPeer = old->peer;
            tree->SetItemText(item, look.text);
        } else {
            item = tree->AppendItem(tree->GetRootItem(), look.text, look.image);
        }
        ConnectionEvent kept = hub;
        if (kept.peer.empty())
            kept.peer = keptPeer;
        if (kept.peer.empty())
            kept.peer = application->getConnectionIpAsString(hub.connectionId);
        replaceItemData(tree, item, new TreeItemData(kept));
        tree->SetItemImage(item, look.image);
        sortChildrenOf(tree->GetItemParent(item));
        if (look.dropChildren)
            tree->DeleteChildren(item);
        if ((hub.state == ConnectionPhase::Ended || hub.state == ConnectionPhase::Closing) &&
            hideClosed)
            tree->Delete(item);
    }
    statusBar->SetStatusText(readyStatus(), 0);
    updateHubCountStatus();
    const wxTreeItemId root = tree->GetRootItem();
    if (root.IsOk() && tree->GetChildrenCount(root, false) == 1)
        tree->Expand(root);
    scheduleInfoPanelUpdate();
    // A password prompt of a hub that has gone is closed.
    closePromptOfGoneHub();
}

void GUIController::handleDeviceChanged(wxThreadEvent& event) {
    event.Skip();
    DeviceEvent device;
    if (!tree || !readPayload(event, &device))
        return;
    const wxTreeItemId hub = findConnectionItem(device.connectionId);
    if (!hub.IsOk()) {
        statusBar->SetStatusText(readyStatus(), 0);
        return;
    }
    const wxString label = deviceLabel(device);
    wxTreeItemId item = findDeviceItem(device.address, device.connectionId);
    // A device that moves to another group is deleted and added again; the
    // keys stay on it when they were.
    bool wasCurrent = false;
    if (item.IsOk()) {
        const auto* old = recordOf<DeviceEvent>(itemData(item));
        const bool moved = old && old->group != device.group;
        if (moved || device.state == ItemState::Gone) {
            wasCurrent = item == tree->GetFocusedItem();
            tree->Delete(item);
            item = wxTreeItemId();
        } else {
            // The image stays: a device keeps its class.
            tree->SetItemText(item, label);
            replaceItemData(tree, item, new TreeItemData(device));
            sortChildrenOf(tree->GetItemParent(item));
        }
    }
    if (!item.IsOk() && device.state != ItemState::Gone && device.group != 0) {
        wxTreeItemId group = findGroupItem(device.connectionId, device.group);
        const int image = deviceImage(device);
        if (group.IsOk()) {
            tree->SetItemTextColour(group, *wxBLACK);
        } else {
            // The group's own record gives the placeholder its text later.
            group = tree->AppendItem(hub, wxString(), IMAGE_GROUP, -1,
                                     new TreeItemData(placeholderGroupFor(device)));
            tree->SortChildren(hub);
        }
        item = tree->AppendItem(group, label, image, -1, new TreeItemData(device));
        tree->SortChildren(group);
        if (wasCurrent)
            tree->makeCurrent(item);
    }
    scheduleInfoPanelUpdate();
    statusBar->SetStatusText(readyStatus(), 0);
}

void GUIController::handleGroupChanged(wxThreadEvent& event) {
    event.Skip();
    GroupEvent group;
    if (!tree || !readPayload(event, &group))
        return;
    const wxString text = groupLabel(group);
    const wxTreeItemId item = findGroupItem(group.connectionId, group.group);
    if (item.IsOk()) {
        const wxTreeItemId parent = tree->GetItemParent(item);
        switch (static_cast<ItemState>(group.state)) {
            case ItemState::Free:
                replaceItemData(tree, item, new TreeItemData(group));
                tree->SetItemText(item, text);
                break;
            case ItemState::InUse:
                replaceItemData(tree, item, new TreeItemData(group));
                tree->SetItemText(item, text);
                tree->SetItemTextColour(item, *wxBLACK);
                break;
            case ItemState::Gone:
                tree->Delete(item);  // with its devices
                break;
            default:
                break;
        }
        if (group.state != ItemState::Gone)
            sortChildrenOf(parent);
    } else if (group.state != ItemState::Gone) {
        const wxTreeItemId hub = findConnectionItem(group.connectionId);
        if (hub.IsOk()) {
            tree->AppendItem(hub, text, IMAGE_GROUP, -1, new TreeItemData(group));
            tree->SortChildren(hub);
        }
    }
    scheduleInfoPanelUpdate();
    statusBar->SetStatusText(readyStatus(), 0);
}

// A successful bind makes the group this client's until its next record
// says otherwise. A failed one changes nothing: the group stays as its last
// record showed it, so a refused bind never leaves it marked as taken.
void GUIController::handleGroupBindAck(wxThreadEvent& event) {
    event.Skip();
    GroupBindAckEvent ack;
    if (!tree || !readPayload(event, &ack) || ack.error != 0)
        return;
    const wxTreeItemId item =
        findGroupItem(ack.connectionId, static_cast<uint8_t>(ack.group & 0xFF));
    if (!item.IsOk())
        return;
    auto* record = recordOf<GroupEvent>(itemData(item));
    if (!record)
        return;
    record->state = stateValue(ItemState::InUse);
    record->boundConnectionUUID = record->connectionUUID;
}

// The finders' status follows the root's own text; the message ends here.
void GUIController::handleUpdateRootLabel(wxThreadEvent& event) {
    if (!tree || !tree->GetRootItem().IsOk())
        return;
    tree->SetItemText(tree->GetRootItem(),
                      getLanguageString("TREE_ROOT_LABEL") + " " + event.GetString());
}

// --- Tree and menu handlers ---

// Devices and groups are used or released; the root and hubs keep the
// toolkit's own double-click (expand or collapse).
void GUIController::handleTreeItemActivated(wxTreeEvent& event) {
    const TreeItemData* data = itemData(focusedItem());
    if (recordOf<DeviceEvent>(data)) {
        toggleDeviceUse();
    } else if (recordOf<GroupEvent>(data)) {
        toggleGroupUse();
    } else {
        event.Skip();
    }
}

void GUIController::handleTreeItemCollapsed(wxTreeEvent& event) {
    if (tree && event.GetItem() == tree->GetRootItem())
        tree->ExpandAll();
}

void GUIController::handleShareMenuitemClick(wxCommandEvent&) {
    toggleDeviceUse();
}

void GUIController::handleConnectOnceGroupMenuitemClick(wxCommandEvent&) {
    toggleGroupUse();
}

void GUIController::toggleDeviceUse() {
    const wxTreeItemId item = focusedItem();
    const auto* device = recordOf<DeviceEvent>(itemData(item));
    if (!device)
        return;
    postUseRequest(deviceUseToggle(*device, itemData(tree->GetItemParent(item))));
}

void GUIController::toggleGroupUse() {
    const auto* group = recordOf<GroupEvent>(itemData(focusedItem()));
    if (!group)
        return;
    postUseRequest(groupUseToggle(*group));
}
