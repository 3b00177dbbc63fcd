/*
 * Case-insensitive checks, splitting and removal on comma-separated "host:port" lists.
 */
#include "hub/HubList.h"

bool HubList::isStorable(const wxString& host, long port) {
    // Ports 0 and 65536 are refused, as is any host containing a comma.
    return !host.empty() && port >= 1 && port <= 65535 && host.find(',') == wxString::npos;
}

wxString HubList::makeEntry(const wxString& host, uint32_t port) {
    return wxString::Format("%s:%u", host, port).Lower();
}

bool HubList::contains(const wxString& list, const wxString& entry) {
    // Wrapping both sides in commas makes only whole entries match: "Hub:1,x:2" contains "hub:1"
    // but not "ub:1".
    return ("," + list.Lower() + ",").find("," + entry.Lower() + ",") != wxString::npos;
}

std::vector<wxString> HubList::entries(const wxString& list) {
    // An empty list gives one empty piece, and "a,,b" gives three.
    std::vector<wxString> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        if (comma == wxString::npos) {
            pieces.push_back(list.substr(start));
            return pieces;
        }
        pieces.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
}

bool HubList::remove(wxString* list, const wxString& entry) {
    // Removing "A:1" from "x:2,a:1,y:3" leaves "x:2,y:3". The list is written back only when
    // something was removed.
    const wxString needle = entry.Lower();
    wxString kept;
    bool removed = false;
    bool keptAny = false;
    for (const wxString& piece : entries(*list)) {
        if (piece.Lower() == needle) {
            removed = true;
            continue;
        }
        if (keptAny)
            kept += ",";
        kept += piece;
        keptAny = true;
    }
    if (removed)
        *list = kept;
    return removed;
}
