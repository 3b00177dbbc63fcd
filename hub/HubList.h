#pragma once
// The comma-separated hub lists of the configuration ("/Settings/ManualHubs"
// and "/Settings/HiddenHubs"): entries "host:port", written in lower case by
// the client but possibly edited by hand, so every comparison ignores case.
// An entry is split by splitHostPortEntry (core/ParseHostPort.h).

#include <wx/string.h>

#include <cstdint>
#include <vector>

class HubList {
public:
    // Whether a host and port may become an entry: the host is not empty
    // (":18574" reaches no hub), the port is in range and the host holds no
    // ",", which would add entries nobody asked for.
    static bool isStorable(const wxString& host, long port);

    // "host:port" in lower case.
    static wxString makeEntry(const wxString& host, uint32_t port);

    // Every piece between commas, empty ones included.
    static std::vector<wxString> entries(const wxString& list);

    static bool contains(const wxString& list, const wxString& entry);

    // Removes every entry equal to `entry`; true when one was removed.
    // Other entries, empty ones included, stay as they were.
    static bool remove(wxString* list, const wxString& entry);
};
