#pragma once
// The requests the client sends to a hub about devices, groups, ports and the
// hub's administration. Each starts as a zero-filled message, so every field
// a layout does not name is 0. A request that cannot be sent as asked is not
// built at all (null), never sent in a changed form.

#include <wx/string.h>

#include <cstdint>

#include "hub/ProtocolMsg.h"

// Hub groups are numbered 0 to 255: the request carries one byte.
constexpr uint32_t MAX_HUB_GROUP = 255;
// The largest enciphered block one message can carry to the hub.
constexpr uint32_t MAX_OPAQUE_BLOCK = MAX_MESSAGE_SIZE - PROTOCOL_HEADER_SIZE;

ProtocolMsgPtr makeDeviceBindMsg(uint32_t address);
ProtocolMsgPtr makeDeviceUnbindMsg(uint32_t address);
// Null for a group number above MAX_HUB_GROUP.
ProtocolMsgPtr makeGroupBindMsg(uint32_t group);
ProtocolMsgPtr makeGroupUnbindMsg(uint32_t group);
// on: 1 switches the port on, 0 off.
ProtocolMsgPtr makePowerPortMsg(uint32_t port, uint8_t on);
// The block goes unchanged; null when it is larger than MAX_OPAQUE_BLOCK.
ProtocolMsgPtr makeRemoteExecMsg(const uint8_t* data, uint32_t size);
ProtocolMsgPtr makeSetAdminPasswordMsg(const uint8_t* data, uint32_t size);
ProtocolMsgPtr makeIgnoreDeviceMsg(uint16_t idVendor, uint16_t idProduct);
// The MD5 digest of the password's UTF-8 bytes as 32 lower-case hexadecimal
// characters, so the same password gives the same request on any system.
ProtocolMsgPtr makeDevicePasswordMsg(uint32_t address, const wxString& password);

// Hubs before 2.4.3 do not know MSG_IGNORE_DEVICE.
bool hubSupportsIgnoreDevice(uint8_t major, uint8_t minor, uint8_t revision);
