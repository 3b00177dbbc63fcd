#include "hub/HubRecordReader.h"

#include <algorithm>

#include "core/ConfigKeys.h"
#include "core/records/OwnedText.h"
#include "core/records/RecordStates.h"

namespace {

// The payload lengths below which a record is refused, and from which each
// later field is there: every field is read only when the payload reaches
// its last byte.
constexpr uint32_t DEVICE_INFO_MIN_PAYLOAD = 227;
constexpr uint32_t GROUP_INFO_MIN_PAYLOAD = 221;
constexpr uint32_t CONFIG_CHANGE_MIN_PAYLOAD = 169;

// A field of `size` bytes at `offset` is there when the message holds all of it.
bool carries(const ProtocolMsg* msg, size_t offset, size_t size) {
    return msgHas(msg, offset, size);
}

template <size_t N>
void readBytes(const ProtocolMsg* msg, size_t offset, std::array<uint8_t, N>* out) {
    if (carries(msg, offset, N))
        std::copy_n(msgBytes(msg) + offset, N, out->begin());
}

wxString utf8Text(const ProtocolMsg* msg, size_t offset, size_t fieldSize) {
    return msgUtf8Field(msg, offset, fieldSize);
}

// Texts that the hub sends in its own locale's encoding.
wxString localeText(const ProtocolMsg* msg, size_t offset, size_t fieldSize) {
    const std::string bytes = msgTextField(msg, offset, fieldSize);
    return wxString(bytes.c_str(), wxConvLibc);
}

// The values a record takes from its connection rather than from the hub.
template <class Record>
void fillFromConnection(const HubConnectionInfo& hub, Record* record) {
    record->connectionId = hub.connectionId;
    record->serverSerial = ownedText(hub.serverSerial);
    record->serverName = ownedText(hub.serverName);
    record->serverInterfaceName = ownedText(hub.serverInterfaceName);
    record->connectionUUID = hub.uuid;
}

}  // namespace

uint8_t recordUseState(uint8_t useStateByte) {
    if (useStateByte == 0)
        return stateValue(ItemState::Gone);
    return stateValue((useStateByte & 2) ? ItemState::InUse : ItemState::Free);
}

bool readDeviceInfo(const ProtocolMsg* msg, const HubConnectionInfo& hub, DeviceEvent* out) {
    if (msgPayloadLength(msg) < DEVICE_INFO_MIN_PAYLOAD)
        return false;
    DeviceEvent d;
    d.idVendor = msgU16(msg, 33);
    d.idProduct = msgU16(msg, 35);
    d.vendor = utf8Text(msg, 37, 64);
    d.product = utf8Text(msg, 101, 64);
    d.address = msgU32(msg, 165);
    d.group = msgU8(msg, 169);
    d.state = recordUseState(msgU8(msg, 170));
    readBytes(msg, 171, &d.boundConnectionUUID);
    readBytes(msg, 187, &d.boundConnectionIp);
    d.nickname = utf8Text(msg, 191, 64);
    d.numConfigurations = msgU8(msg, 255);
    d.numInterfacesInFirstConfiguration = msgU8(msg, 256);
    d.firstInterfaceClass = msgU8(msg, 257);
    d.firstInterfaceSubClass = msgU8(msg, 258);
    d.firstInterfaceProtocol = msgU8(msg, 259);
    if (carries(msg, 260, 64))
        d.clientId = utf8Text(msg, 260, 64);
    readBytes(msg, 324, &d.boundConnectionIp6);
    if (carries(msg, 340, 128))
        d.deviceSerial = utf8Text(msg, 340, 128);
    if (carries(msg, 468, 64))
        d.boundClientHostname = utf8Text(msg, 468, 64);
    if (carries(msg, 532, 1))
        d.hideClientInfo = msgU8(msg, 532) != 0;
    fillFromConnection(hub, &d);
    *out = d;
    return true;
}

bool readGroupInfo(const ProtocolMsg* msg, const HubConnectionInfo& hub, GroupEvent* out) {
    if (msgPayloadLength(msg) < GROUP_INFO_MIN_PAYLOAD)
        return false;
    GroupEvent g;
    g.group = msgU8(msg, 33);
    g.state = recordUseState(msgU8(msg, 34));
    readBytes(msg, 35, &g.boundConnectionUUID);
    readBytes(msg, 51, &g.boundConnectionIp);
    readBytes(msg, 55, &g.boundConnectionIp6);
    g.boundClientHostname = utf8Text(msg, 71, 64);
    g.nickname = utf8Text(msg, 135, 50);
    g.clientId = utf8Text(msg, 185, 64);
    g.portmask = msgU32(msg, 249);
    g.hideClientInfo = msgU8(msg, 253) != 0;
    fillFromConnection(hub, &g);
    *out = g;
    return true;
}

bool readServerConfigChange(const ProtocolMsg* msg, uint16_t connectionId,
                            ServerConfigChangedEvent* out) {
    if (msgPayloadLength(msg) < CONFIG_CHANGE_MIN_PAYLOAD)
        return false;
    ServerConfigChangedEvent c;
    c.connectionId = connectionId;
    c.serverName = utf8Text(msg, 33, 128);
    c.serverSerial = localeText(msg, 161, 37);
    if (carries(msg, 204, 16)) {
        c.wayspotAvailable = msgU8(msg, 202) != 0;
        c.wayspotEnabled = msgU8(msg, 203) != 0;
        readBytes(msg, 204, &c.wayspotId);
    }
    *out = c;
    return true;
}

wxString deviceLocalNameKey(const DeviceEvent& device) {
    return deviceNameKey(device.idVendor, device.idProduct, device.deviceSerial);
}

wxString groupLocalNameKey(const wxString& serverSerial, uint8_t group) {
    return groupNameKey(serverSerial, group);
}
