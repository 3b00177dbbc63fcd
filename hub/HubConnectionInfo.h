#pragma once
// What the hub-message handlers take from their Connection rather than from
// the message: who the hub is (as its login reply said), the connection's own
// unique id, where the link goes, and the hub's version. A copy, taken when a
// message is handled, so that a rename or a new login on another thread never
// changes a record half-way through.

#include <wx/string.h>

#include <array>
#include <cstdint>

struct HubConnectionInfo {
    uint16_t connectionId = 0;
    wxString serverSerial;
    wxString serverName;
    wxString serverInterfaceName;
    std::array<uint8_t, 16> uuid{};
    wxString host;
    uint32_t port = 0;
    uint8_t serverMajor = 0;
    uint8_t serverMinor = 0;
    uint8_t serverRevision = 0;
};
