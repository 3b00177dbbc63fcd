#pragma once
// The state of one hub connection at one moment. The Connection builds a new
// record for every change and posts it (EVT_CONNECTION_CHANGED); the model
// keeps the latest one per connection id. State 5 means the connection is
// closed.

#include <wx/object.h>
#include <wx/string.h>

#include <array>
#include <cstdint>

class ConnectionEvent : public wxObject {
public:
    ConnectionEvent() = default;
    ConnectionEvent(const ConnectionEvent& other);
    ConnectionEvent& operator=(const ConnectionEvent& other);

    wxString serverName;
    wxString interfaceName;
    wxString modelName;
    wxString host;
    wxString serverSerial;
    uint8_t serverMajor = 0;
    uint8_t serverMinor = 0;
    uint8_t serverRevision = 0;
    bool remoteAdmin = false;
    int32_t port = 0;
    bool error = false;
    bool secure = false;
    uint16_t connectionId = 0;
    int32_t state = 0;
    int64_t connectedTime = 0;  // seconds since 1970, local time; 0 until connected
    std::array<uint8_t, 16> uuid{};
    std::array<uint8_t, 16> transportId{};
    bool wayspotAvailable = false;
    bool wayspotEnabled = false;
    std::array<uint8_t, 16> wayspotId{};
    int32_t serverError = 0;
    int32_t clientError = 0;
    wxString buildstring;
    wxString peer;
    wxString localName;
};
