#pragma once
// One device group of a hub (ports used together) at one moment. State 0
// means the group is gone, 1 free, 2 in use; bit i of portmask stands for
// hub port i+1.

#include <wx/string.h>

#include <array>
#include <cstdint>

#include "core/records/RecordField.h"
#include "core/records/StateRecord.h"

struct GroupFields {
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
};

// Every field, in the order of the client-state document's "group".
// clang-format off
inline constexpr auto kGroupFields = std::make_tuple(
    recordField("connectionId", &GroupFields::connectionId),
    recordField("group", &GroupFields::group),
    recordField("state", &GroupFields::state),
    recordField("portmask", &GroupFields::portmask),
    recordField("serverSerial", &GroupFields::serverSerial),
    recordField("serverName", &GroupFields::serverName),
    recordField("serverInterfaceName", &GroupFields::serverInterfaceName),
    recordField("connectionUUID", &GroupFields::connectionUUID),
    recordField("boundConnectionUUID", &GroupFields::boundConnectionUUID),
    recordField("boundConnectionIp", &GroupFields::boundConnectionIp),
    recordField("boundConnectionIp6", &GroupFields::boundConnectionIp6),
    recordField("boundClientHostname", &GroupFields::boundClientHostname),
    recordField("nickname", &GroupFields::nickname),
    recordField("localName", &GroupFields::localName),
    recordField("clientId", &GroupFields::clientId),
    recordField("hideClientInfo", &GroupFields::hideClientInfo));
// clang-format on

class GroupEvent : public StateRecord<GroupFields, kGroupFields> {};
