#pragma once
// The known-hub and hidden-hub commands: "KNOWN HUB ADD", "KNOWN HUB
// REMOVE", "KNOWN HUB REMOVE ALL", "KNOWN HUB LIST" and the same four for
// "HIDDEN HUB". Adding and removing post the messages the window's dialogs
// post, and the hub connections keep the lists; listing reads them.
//
// A host and port are split by the shared parseHostPort, for typed
// arguments and for the stored entries that the "REMOVE ALL" commands walk
// alike; a port that is not a number from 1 to 65535 is an invalid address.
// A hub id (22 characters without ":" or ".") names no hub anything here can
// add or remove, so it is refused with an error instead of an "OK" that
// changes nothing.

#include <wx/string.h>

#include <vector>

class IPCServer;

class HubListCommands {
public:
    static void addTo(IPCServer& server);

    // The entries of a stored list: cut at every ","; an empty entry between
    // two commas counts, a trailing comma adds none.
    static std::vector<wxString> entries(const wxString& list);
    static bool isHubId(const wxString& text);
    // A stored entry ("host:port"; an IPv6 host is stored without brackets)
    // split as the typed form would be. False when it does not split.
    static bool splitEntry(const wxString& entry, wxString* host, int* port);
};
