#pragma once
// Reading the hub's device and group records and its configuration change
// into the bus records. Each reader checks the message's length first and
// fills nothing when the message is too short; fields that a shorter (older)
// record does not carry stay empty.

#include <wx/string.h>

#include <cstdint>

#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "core/records/ServerConfigChangedEvent.h"
#include "hub/HubConnectionInfo.h"
#include "hub/ProtocolMsg.h"

// The record state of a hub's use-state byte: 0 gone, 2 in use (bit 1 set),
// 1 there and free.
uint8_t recordUseState(uint8_t useStateByte);

// MSG_DEVICE_INFO into a DeviceEvent with the hub's values from `hub`;
// `localName` is left for the caller. False when the message is too short.
bool readDeviceInfo(const ProtocolMsg* msg, const HubConnectionInfo& hub, DeviceEvent* out);
// MSG_GROUP_INFO into a GroupEvent, the same way.
bool readGroupInfo(const ProtocolMsg* msg, const HubConnectionInfo& hub, GroupEvent* out);
// MSG_SERVER_CONFIG_CHANGE, for the connection with that id.
bool readServerConfigChange(const ProtocolMsg* msg, uint16_t connectionId,
                            ServerConfigChangedEvent* out);

// Where the user's local names of devices and groups are kept. The hub's
// texts in them go through configKeyComponent, so no hub can name a key
// outside these groups.
wxString deviceLocalNameKey(const DeviceEvent& device);
wxString groupLocalNameKey(const wxString& serverSerial, uint8_t group);
