#include "hub/HubRecordReader.h"

#include <algorithm>
#include <tuple>
#include <type_traits>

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

// Where a field of a record sits in a hub message: `size` bytes from
// `offset`, read only when the message holds all of them.
template <class Fields, class Value>
struct WireField {
    Value Fields::*member;
    size_t offset;
    size_t size;
};

// The hub's use-state byte, read into a record state (recordUseState).
template <class Fields>
struct WireUseState {
    uint8_t Fields::*member;
    size_t offset;
    size_t size;
};

template <class Value>
constexpr size_t wireSize() {
    if constexpr (std::is_arithmetic_v<Value>)
        return sizeof(Value);
    else
        return std::tuple_size_v<Value>;
}

// A number, flag or byte array at `offset`, as long as its type.
template <class Fields, class Value>
constexpr WireField<Fields, Value> wireAt(size_t offset, Value Fields::*member) {
    return {member, offset, wireSize<Value>()};
}

// A zero-ended UTF-8 text in a field of `size` bytes.
template <class Fields>
constexpr WireField<Fields, wxString> wireTextAt(size_t offset, size_t size,
                                                 wxString Fields::*member) {
    return {member, offset, size};
}

template <class Fields>
constexpr WireUseState<Fields> wireUseStateAt(size_t offset, uint8_t Fields::*member) {
    return {member, offset, 1};
}

template <class Field>
struct IsWireUseState : std::false_type {};
template <class Fields>
struct IsWireUseState<WireUseState<Fields>> : std::true_type {};

// MSG_DEVICE_INFO's fields, in their order on the wire.
// clang-format off
constexpr auto kDeviceInfoLayout = std::make_tuple(
    wireAt(33, &DeviceFields::idVendor),
    wireAt(35, &DeviceFields::idProduct),
    wireTextAt(37, 64, &DeviceFields::vendor),
    wireTextAt(101, 64, &DeviceFields::product),
    wireAt(165, &DeviceFields::address),
    wireAt(169, &DeviceFields::group),
    wireUseStateAt(170, &DeviceFields::state),
    wireAt(171, &DeviceFields::boundConnectionUUID),
    wireAt(187, &DeviceFields::boundConnectionIp),
    wireTextAt(191, 64, &DeviceFields::nickname),
    wireAt(255, &DeviceFields::numConfigurations),
    wireAt(256, &DeviceFields::numInterfacesInFirstConfiguration),
    wireAt(257, &DeviceFields::firstInterfaceClass),
    wireAt(258, &DeviceFields::firstInterfaceSubClass),
    wireAt(259, &DeviceFields::firstInterfaceProtocol),
    wireTextAt(260, 64, &DeviceFields::clientId),
    wireAt(324, &DeviceFields::boundConnectionIp6),
    wireTextAt(340, 128, &DeviceFields::deviceSerial),
    wireTextAt(468, 64, &DeviceFields::boundClientHostname),
    wireAt(532, &DeviceFields::hideClientInfo));

// MSG_GROUP_INFO's fields, in their order on the wire.
constexpr auto kGroupInfoLayout = std::make_tuple(
    wireAt(33, &GroupFields::group),
    wireUseStateAt(34, &GroupFields::state),
    wireAt(35, &GroupFields::boundConnectionUUID),
    wireAt(51, &GroupFields::boundConnectionIp),
    wireAt(55, &GroupFields::boundConnectionIp6),
    wireTextAt(71, 64, &GroupFields::boundClientHostname),
    wireTextAt(135, 50, &GroupFields::nickname),
    wireTextAt(185, 64, &GroupFields::clientId),
    wireAt(249, &GroupFields::portmask),
    wireAt(253, &GroupFields::hideClientInfo));
// clang-format on

// Every field of `layout` that the message holds whole.
template <class Layout, class Record>
void readLayout(const ProtocolMsg* msg, const Layout& layout, Record* out) {
    forEachField(layout, [msg, out](const auto& field) {
        if (!carries(msg, field.offset, field.size))
            return;
        auto& value = out->*field.member;
        using Value = std::decay_t<decltype(value)>;
        if constexpr (IsWireUseState<std::decay_t<decltype(field)>>::value) {
            value = recordUseState(msgU8(msg, field.offset));
        } else if constexpr (std::is_same_v<Value, wxString>) {
            value = utf8Text(msg, field.offset, field.size);
        } else if constexpr (std::is_same_v<Value, bool>) {
            value = msgU8(msg, field.offset) != 0;
        } else if constexpr (std::is_same_v<Value, uint8_t>) {
            value = msgU8(msg, field.offset);
        } else if constexpr (std::is_same_v<Value, uint16_t>) {
            value = msgU16(msg, field.offset);
        } else if constexpr (std::is_same_v<Value, uint32_t>) {
            value = msgU32(msg, field.offset);
        } else {
            readBytes(msg, field.offset, &value);
        }
    });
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
    readLayout(msg, kDeviceInfoLayout, &d);
    fillFromConnection(hub, &d);
    *out = d;
    return true;
}

bool readGroupInfo(const ProtocolMsg* msg, const HubConnectionInfo& hub, GroupEvent* out) {
    if (msgPayloadLength(msg) < GROUP_INFO_MIN_PAYLOAD)
        return false;
    GroupEvent g;
    readLayout(msg, kGroupInfoLayout, &g);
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
