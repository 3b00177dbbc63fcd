#include "core/records/GroupEvent.h"

#include "core/records/OwnedText.h"

GroupEvent::GroupEvent(const GroupEvent& other) : wxObject() {
    *this = other;
}

GroupEvent& GroupEvent::operator=(const GroupEvent& other) {
    if (this == &other)
        return *this;
    connectionId = other.connectionId;
    group = other.group;
    state = other.state;
    portmask = other.portmask;
    serverSerial = ownedText(other.serverSerial);
    serverName = ownedText(other.serverName);
    serverInterfaceName = ownedText(other.serverInterfaceName);
    connectionUUID = other.connectionUUID;
    boundConnectionUUID = other.boundConnectionUUID;
    boundConnectionIp = other.boundConnectionIp;
    boundConnectionIp6 = other.boundConnectionIp6;
    boundClientHostname = ownedText(other.boundClientHostname);
    nickname = ownedText(other.nickname);
    localName = ownedText(other.localName);
    clientId = ownedText(other.clientId);
    hideClientInfo = other.hideClientInfo;
    return *this;
}
