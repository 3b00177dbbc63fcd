#include "gui/TreeItemData.h"

#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"

ConnectionTreeItemData::ConnectionTreeItemData(const ConnectionEvent& event, const wxString& peer)
    : TreeItemData(ITEM_CONNECTION),
      serverSerial(event.serverSerial),
      serverMajor(event.serverMajor),
      serverMinor(event.serverMinor),
      serverRevision(event.serverRevision),
      remoteAdmin(event.remoteAdmin),
      serverName(event.serverName),
      modelName(event.modelName),
      interfaceName(event.interfaceName),
      localName(event.localName),
      host(event.host),
      port(event.port),
      error(event.error),
      secure(event.secure),
      connectionId(event.connectionId),
      state(event.state),
      connectedTime(event.connectedTime),
      uuid(event.uuid),
      transportId(event.transportId),
      wayspotAvailable(event.wayspotAvailable),
      wayspotEnabled(event.wayspotEnabled),
      wayspotId(event.wayspotId),
      serverError(event.serverError),
      clientError(event.clientError),
      buildstring(event.buildstring),
      peer(peer) {}

DeviceTreeItemData::DeviceTreeItemData(const DeviceEvent& event)
    : TreeItemData(ITEM_DEVICE),
      vendor(event.vendor),
      product(event.product),
      idVendor(event.idVendor),
      idProduct(event.idProduct),
      address(event.address),
      connectionId(event.connectionId),
      group(event.group),
      serverSerial(event.serverSerial),
      serverName(event.serverName),
      serverInterfaceName(event.serverInterfaceName),
      deviceSerial(event.deviceSerial),
      state(event.state),
      connectionUUID(event.connectionUUID),
      boundConnectionUUID(event.boundConnectionUUID),
      boundConnectionIp(event.boundConnectionIp),
      boundConnectionIp6(event.boundConnectionIp6),
      boundClientHostname(event.boundClientHostname),
      localName(event.localName),
      clientId(event.clientId),
      numConfigurations(event.numConfigurations),
      numInterfacesInFirstConfiguration(event.numInterfacesInFirstConfiguration),
      firstInterfaceClass(event.firstInterfaceClass),
      firstInterfaceSubClass(event.firstInterfaceSubClass),
      firstInterfaceProtocol(event.firstInterfaceProtocol),
      hideClientInfo(event.hideClientInfo) {}

GroupTreeItemData::GroupTreeItemData(const GroupEvent& event)
    : TreeItemData(ITEM_GROUP),
      connectionId(event.connectionId),
      group(event.group),
      state(event.state),
      portmask(event.portmask),
      serverSerial(event.serverSerial),
      serverName(event.serverName),
      serverInterfaceName(event.serverInterfaceName),
      connectionUUID(event.connectionUUID),
      boundConnectionUUID(event.boundConnectionUUID),
      boundConnectionIp(event.boundConnectionIp),
      boundConnectionIp6(event.boundConnectionIp6),
      boundClientHostname(event.boundClientHostname),
      nickname(event.nickname),
      localName(event.localName),
      clientId(event.clientId),
      hideClientInfo(event.hideClientInfo) {}

GroupTreeItemData* GroupTreeItemData::placeholderFor(const DeviceEvent& device) {
    auto* group = new GroupTreeItemData();
    group->connectionId = device.connectionId;
    group->group = device.group;
    group->state = device.state;
    group->serverSerial = device.serverSerial;
    group->serverName = device.serverName;
    group->serverInterfaceName = device.serverInterfaceName;
    group->connectionUUID = device.connectionUUID;
    group->boundConnectionUUID = device.boundConnectionUUID;
    group->boundConnectionIp = device.boundConnectionIp;
    group->boundConnectionIp6 = device.boundConnectionIp6;
    group->boundClientHostname = device.boundClientHostname;
    group->clientId = device.clientId;
    group->hideClientInfo = device.hideClientInfo;
    group->nickname = "(noname)";
    group->localName = "(noname)";
    return group;
}
