#pragma once
// The hub changed its configuration: the Connection with this id takes the
// name and the wayspot fields over and posts its record again.

#include <wx/object.h>
#include <wx/string.h>

#include <array>
#include <cstdint>

class ServerConfigChangedEvent : public wxObject {
public:
    ServerConfigChangedEvent() = default;
    ServerConfigChangedEvent(const ServerConfigChangedEvent& other);
    ServerConfigChangedEvent& operator=(const ServerConfigChangedEvent& other);

    uint16_t connectionId = 0;
    wxString serverName;
    wxString serverSerial;
    bool wayspotAvailable = false;
    bool wayspotEnabled = false;
    std::array<uint8_t, 16> wayspotId{};
};
