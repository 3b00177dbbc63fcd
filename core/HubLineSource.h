#pragma once
// The hub a log line comes from, for the limit on lines a hub can make the
// client write again and again (HubLineLimiter): its connection, and its
// name as the log names hubs, "VX02-Hub (10.0.0.5:18574)".

#include <wx/string.h>

#include <cstdint>

struct HubLineSource {
    // 0, which no connection has: the line comes from no hub.
    uint16_t connectionId = 0;
    wxString hub;
};

// "name (host:port)", made printable and cut to a line's worth; the parts
// missing are left out ("host:port" before the hub has told its name).
wxString hubLineName(const wxString& name, const wxString& host, uint32_t port);
