#include "core/records/DeviceEvent.h"

#include "core/records/OwnedText.h"

DeviceEvent::DeviceEvent(const DeviceEvent& other) : wxObject() {
    *this = other;
}

DeviceEvent& DeviceEvent::operator=(const DeviceEvent& other) {
    if (this == &other)
        return *this;
    vendor = ownedText(other.vendor);
    product = ownedText(other.product);
    idVendor = other.idVendor;
    idProduct = other.idProduct;
    address = other.address;
    connectionId = other.connectionId;
    group = other.group;
    state = other.state;
    serverSerial = ownedText(other.serverSerial);
    serverName = ownedText(other.serverName);
    serverInterfaceName = ownedText(other.serverInterfaceName);
    deviceSerial = ownedText(other.deviceSerial);
    connectionUUID = other.connectionUUID;
    boundConnectionUUID = other.boundConnectionUUID;
    boundConnectionIp = other.boundConnectionIp;
    boundConnectionIp6 = other.boundConnectionIp6;
    boundClientHostname = ownedText(other.boundClientHostname);
    nickname = ownedText(other.nickname);
    localName = ownedText(other.localName);
    clientId = ownedText(other.clientId);
    numConfigurations = other.numConfigurations;
    numInterfacesInFirstConfiguration = other.numInterfacesInFirstConfiguration;
    firstInterfaceClass = other.firstInterfaceClass;
    firstInterfaceSubClass = other.firstInterfaceSubClass;
    firstInterfaceProtocol = other.firstInterfaceProtocol;
    hideClientInfo = other.hideClientInfo;
    return *this;
}
