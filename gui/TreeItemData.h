#pragma once
// The records the tree's items carry: a copy of the last bus record of the
// hub, group or device the item stands for (the root carries an empty one).
// The info panel, the context menus and the use toggles read them; the tree
// owns them and replaces them whole with every new record.

#include <wx/string.h>
#include <wx/treebase.h>

#include <array>
#include <cstdint>

class ConnectionEvent;
class DeviceEvent;
class GroupEvent;

enum TreeItemKind {
    ITEM_ROOT = 0,
    ITEM_CONNECTION = 1,
    ITEM_DEVICE = 2,
    ITEM_GROUP = 3,
};

class TreeItemData : public wxTreeItemData {
public:
    explicit TreeItemData(int kind) : kind(kind) {}

    const int kind;
};

class RootTreeItemData : public TreeItemData {
public:
    RootTreeItemData() : TreeItemData(ITEM_ROOT) {}
};

class ConnectionTreeItemData : public TreeItemData {
public:
    // `peer`: the peer address text kept for the info panel.
    ConnectionTreeItemData(const ConnectionEvent& event, const wxString& peer);

    wxString serverSerial;
    uint8_t serverMajor = 0;
    uint8_t serverMinor = 0;
    uint8_t serverRevision = 0;
    bool remoteAdmin = false;
    wxString serverName;
    wxString modelName;
    wxString interfaceName;
    wxString localName;
    wxString host;
    int32_t port = 0;
    bool error = false;
    bool secure = false;
    uint16_t connectionId = 0;
    int32_t state = 0;
    int64_t connectedTime = 0;
    std::array<uint8_t, 16> uuid{};
    std::array<uint8_t, 16> transportId{};
    bool wayspotAvailable = false;
    bool wayspotEnabled = false;
    std::array<uint8_t, 16> wayspotId{};
    int32_t serverError = 0;
    int32_t clientError = 0;
    wxString buildstring;
    wxString peer;
};

class DeviceTreeItemData : public TreeItemData {
public:
    // The device's nickname is not kept: it only feeds the label.
    explicit DeviceTreeItemData(const DeviceEvent& event);

    wxString vendor;
    wxString product;
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint32_t address = 0;
    uint16_t connectionId = 0;
    uint8_t group = 0;
    wxString serverSerial;
    wxString serverName;
    wxString serverInterfaceName;
    wxString deviceSerial;
    uint8_t state = 0;
    std::array<uint8_t, 16> connectionUUID{};
    std::array<uint8_t, 16> boundConnectionUUID{};
    std::array<uint8_t, 4> boundConnectionIp{};  // network order; zeros: none
    std::array<uint8_t, 16> boundConnectionIp6{};
    wxString boundClientHostname;
    wxString localName;
    wxString clientId;
    uint8_t numConfigurations = 0;
    uint8_t numInterfacesInFirstConfiguration = 0;
    uint8_t firstInterfaceClass = 0;
    uint8_t firstInterfaceSubClass = 0;
    uint8_t firstInterfaceProtocol = 0;
    bool hideClientInfo = false;
};

class GroupTreeItemData : public TreeItemData {
public:
    explicit GroupTreeItemData(const GroupEvent& event);
    // The stand-in for a group whose device arrived before the group's own
    // record: the device's hub and use fields, no port mask, "(noname)".
    static GroupTreeItemData* placeholderFor(const DeviceEvent& device);

    uint16_t connectionId = 0;
    uint8_t group = 0;
    uint8_t state = 0;
    uint32_t portmask = 0;
    wxString serverSerial;
    wxString serverName;
    wxString serverInterfaceName;
    std::array<uint8_t, 16> connectionUUID{};
    std::array<uint8_t, 16> boundConnectionUUID{};
    std::array<uint8_t, 4> boundConnectionIp{};
    std::array<uint8_t, 16> boundConnectionIp6{};
    wxString boundClientHostname;
    wxString nickname;
    wxString localName;
    wxString clientId;
    bool hideClientInfo = false;

private:
    GroupTreeItemData() : TreeItemData(ITEM_GROUP) {}
};

// A device or group record is this client's when its connection UUID
// equals its bound connection UUID (meaningful in state 2).
inline bool isMine(const DeviceTreeItemData& device) {
    return device.connectionUUID == device.boundConnectionUUID;
}
inline bool isMine(const GroupTreeItemData& group) {
    return group.connectionUUID == group.boundConnectionUUID;
}
