#pragma once
// What the core asks of the connection manager, which lives in the hub
// layer above it: the executable makes the manager (AppComponents), and
// LocalApplication answers the connection texts of the Application
// interface through it. Deleting it ends the hub side.

#include <wx/string.h>

#include <cstdint>

class HubConnections {
public:
    virtual ~HubConnections() = default;

    // Connections the manager holds right now. Any thread.
    virtual int getConnectionCount() = 0;
    // The peer address, and the TLS peer description, of a connection; empty
    // when there is no such connection. Any thread.
    virtual wxString getConnectionIpAsString(uint16_t connectionId) = 0;
    virtual wxString getSslPeerInfoString(uint16_t connectionId) = 0;
};
