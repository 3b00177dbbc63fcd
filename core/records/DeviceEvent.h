/*
 * DeviceFields holds the values, and kDeviceFields pairs each member with its document name.
 * DeviceEvent gets both through StateRecord. The copy operations start from default fields and
 * pass that table to copyFields, so a member added to DeviceFields belongs in kDeviceFields too,
 * in the document's order.
 */
#pragma once
// One device of a hub at one moment, built from the hub's device information
// (and again by the model when a nickname changes). State 0 means the device
// is gone, 1 free, 2 in use; this client holds the device when
// connectionUUID equals boundConnectionUUID.

#include <wx/string.h>

#include <array>
#include <cstdint>

#include "core/records/RecordField.h"
#include "core/records/StateRecord.h"

// Every member has a default, so a default-built record is complete before any field is set.
struct DeviceFields {
    wxString vendor;
    wxString product;
    // Both ids are uint16_t, as in ToggleAutoUsePayload, where a read refuses any value above
    // 65535.
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    // The address is 32-bit, as in QualifiedAddressPayload and ToggleAutoUsePayload, whose reads
    // require the number to be the whole value.
    uint32_t address = 0;
    uint16_t connectionId = 0;
    // One byte, so groups run from 0 to 255, while the group payloads hold a uint32_t.
    uint8_t group = 0;
    uint8_t state = 0;
    wxString serverSerial;
    wxString serverName;
    wxString serverInterfaceName;
    wxString deviceSerial;
    // Both are fixed 16-byte arrays, so std::array's == compares them whole.
    std::array<uint8_t, 16> connectionUUID{};
    std::array<uint8_t, 16> boundConnectionUUID{};
    // Four bytes, the size of an IPv4 address; the sixteen-byte boundConnectionIp6 beside it fits
    // an IPv6 address.
    std::array<uint8_t, 4> boundConnectionIp{};
    std::array<uint8_t, 16> boundConnectionIp6{};
    wxString boundClientHostname;
    wxString nickname;
    wxString localName;
    wxString clientId;
    // One byte each, so these five counts and codes range from 0 to 255.
    uint8_t numConfigurations = 0;
    uint8_t numInterfacesInFirstConfiguration = 0;
    uint8_t firstInterfaceClass = 0;
    uint8_t firstInterfaceSubClass = 0;
    uint8_t firstInterfaceProtocol = 0;
    bool hideClientInfo = false;
};

// Every field, in the order of the client-state document's "device".
// clang-format off
inline constexpr auto kDeviceFields = std::make_tuple(
    recordField("vendor", &DeviceFields::vendor),
    recordField("product", &DeviceFields::product),
    recordField("idVendor", &DeviceFields::idVendor),
    recordField("idProduct", &DeviceFields::idProduct),
    recordField("address", &DeviceFields::address),
    recordField("connectionId", &DeviceFields::connectionId),
    recordField("group", &DeviceFields::group),
    recordField("state", &DeviceFields::state),
    recordField("serverSerial", &DeviceFields::serverSerial),
    recordField("serverName", &DeviceFields::serverName),
    recordField("serverInterfaceName", &DeviceFields::serverInterfaceName),
    recordField("deviceSerial", &DeviceFields::deviceSerial),
    recordField("connectionUUID", &DeviceFields::connectionUUID),
    recordField("boundConnectionUUID", &DeviceFields::boundConnectionUUID),
    recordField("boundConnectionIp", &DeviceFields::boundConnectionIp),
    recordField("boundConnectionIp6", &DeviceFields::boundConnectionIp6),
    recordField("boundClientHostname", &DeviceFields::boundClientHostname),
    recordField("nickname", &DeviceFields::nickname),
    recordField("localName", &DeviceFields::localName),
    recordField("clientId", &DeviceFields::clientId),
    recordField("numConfigurations", &DeviceFields::numConfigurations),
    recordField("numInterfacesInFirstConfiguration",
                &DeviceFields::numInterfacesInFirstConfiguration),
    recordField("firstInterfaceClass", &DeviceFields::firstInterfaceClass),
    recordField("firstInterfaceSubClass", &DeviceFields::firstInterfaceSubClass),
    recordField("firstInterfaceProtocol", &DeviceFields::firstInterfaceProtocol),
    recordField("hideClientInfo", &DeviceFields::hideClientInfo));
// clang-format on

class DeviceEvent : public StateRecord<DeviceFields, kDeviceFields> {};
