#pragma once
// The record a tree item carries: a copy of the last bus record of the hub,
// group or device the item stands for (the root carries none). The info
// panel, the context menus and the use toggles read it through recordOf;
// the tree owns it and replaces it whole with every new record.

#include <wx/treebase.h>

#include <variant>

#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"

enum TreeItemKind {
    ITEM_ROOT = 0,
    ITEM_CONNECTION = 1,
    ITEM_DEVICE = 2,
    ITEM_GROUP = 3,
};

class TreeItemData : public wxTreeItemData {
public:
    // The root's.
    TreeItemData() = default;
    // A hub's record keeps the peer address text shown in the info panel.
    explicit TreeItemData(const ConnectionEvent& hub) : record_(hub) {}
    explicit TreeItemData(const DeviceEvent& device) : record_(device) {}
    explicit TreeItemData(const GroupEvent& group) : record_(group) {}

    TreeItemKind kind() const { return static_cast<TreeItemKind>(record_.index()); }

    // The record when the item is of its kind, else null.
    template <class Record>
    const Record* record() const {
        return std::get_if<Record>(&record_);
    }
    template <class Record>
    Record* record() {
        return std::get_if<Record>(&record_);
    }

private:
    // In the order of TreeItemKind.
    std::variant<std::monostate, ConnectionEvent, DeviceEvent, GroupEvent> record_;
};

// The record of an item's data; null when there is no data or the item is
// of another kind.
template <class Record>
const Record* recordOf(const TreeItemData* data) {
    return data ? data->record<Record>() : nullptr;
}
template <class Record>
Record* recordOf(TreeItemData* data) {
    return data ? data->record<Record>() : nullptr;
}

// The stand-in for a group whose device arrived before the group's own
// record: the device's hub and use fields, no port mask, "(noname)".
GroupEvent placeholderGroupFor(const DeviceEvent& device);

// A device or group record is this client's when its connection UUID
// equals its bound connection UUID (meaningful in state 2).
inline bool isMine(const DeviceEvent& device) {
    return device.connectionUUID == device.boundConnectionUUID;
}
inline bool isMine(const GroupEvent& group) {
    return group.connectionUUID == group.boundConnectionUUID;
}
