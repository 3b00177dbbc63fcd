#pragma once
// One device group of a hub (ports used together) at one moment. State 0
// means the group is gone, 1 free, 2 in use; bit i of portmask stands for
// hub port i+1.

#include <wx/object.h>
#include <wx/string.h>

#include <array>
#include <cstdint>

class GroupEvent : public wxObject {
public:
    GroupEvent() = default;
    GroupEvent(const GroupEvent& other);
    GroupEvent& operator=(const GroupEvent& other);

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
