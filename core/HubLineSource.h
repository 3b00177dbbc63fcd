#pragma once
// The hub a log line comes from, for the limit on lines a hub can make the
// client write again and again (HubLineLimiter): its connection, its name as
// the log names hubs, "VX02-Hub (10.0.0.5:18574)", and where it is reached.

#include <wx/string.h>

#include <cstdint>

struct HubLineSource {
    HubLineSource() = default;
    HubLineSource(uint16_t connectionId, const wxString& hub, const wxString& address = wxString())
        : connectionId(connectionId), hub(hub), address(address) {}

    // 0, which no connection has: the line comes from no hub.
    uint16_t connectionId = 0;
    wxString hub;
    // "host:port" as the client reaches the hub; empty when not known. A hub
    // that closes its connection and is connected again gets a new
    // connection each time: its lines are counted by this, so reconnecting
    // does not start its count afresh.
    wxString address;
    // What the line is about where the first line about each is news of its
    // own (a device's address, a group marked by kGroupItem); 0: the hub.
    uint64_t item = 0;

    static constexpr uint64_t kGroupItem = uint64_t{1} << 32;
    // A line telling how a link ended: whatever its words, kind or place,
    // the first of them is a hub's news and the rest are repeats, so a hub
    // whose links end in ever other ways makes no news each time.
    static constexpr uint64_t kLinkEnd = uint64_t{1} << 33;
};

// The address part of a source: "host:port", made printable and cut as the
// hub's name is.
wxString hubLineAddress(const wxString& host, uint32_t port);

// "name (host:port)", made printable and cut to a line's worth; the parts
// missing are left out ("host:port" before the hub has told its name).
wxString hubLineName(const wxString& name, const wxString& host, uint32_t port);

class ConnectionEvent;

// A connection's hub as its record names it, for lines made from the
// model's records (acknowledgements, uses).
HubLineSource hubLineSourceOf(const ConnectionEvent& connection);
