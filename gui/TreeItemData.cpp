#include "gui/TreeItemData.h"

// Connection, group number, state, hub identity and use fields come from the device; the port mask
// keeps its default.
GroupEvent placeholderGroupFor(const DeviceEvent& device) {
    GroupEvent group;
    group.connectionId = device.connectionId;
    group.group = device.group;
    group.state = device.state;
    group.serverSerial = device.serverSerial;
    group.serverName = device.serverName;
    group.serverInterfaceName = device.serverInterfaceName;
    group.connectionUUID = device.connectionUUID;
    group.boundConnectionUUID = device.boundConnectionUUID;
    group.boundConnectionIp = device.boundConnectionIp;
    group.boundConnectionIp6 = device.boundConnectionIp6;
    group.boundClientHostname = device.boundClientHostname;
    group.clientId = device.clientId;
    group.hideClientInfo = device.hideClientInfo;
    // Both names are set, so groupLabel shows "(noname)" whichever of the two it prefers.
    group.nickname = "(noname)";
    group.localName = "(noname)";
    return group;
}
