#pragma once
// Who uses a device or a group, in the words of the listing and of the
// information blocks. Device and group records carry the same use fields,
// so each text is written once for both. Every hub-supplied text is made
// printable.

#include <wx/string.h>

#include <array>
#include <cstdint>

#include "core/ConnectionState.h"
#include "core/ControlCharacters.h"

class ItemUseText {
public:
    // The address of the client using the item: its IPv4 address when that
    // is not all zeros, else its IPv6 address.
    static wxString useIpText(const std::array<uint8_t, 4>& ip4,
                              const std::array<uint8_t, 16>& ip6);

    // The line after "IN USE BY: " of an information block, line end included.
    template <class Record>
    static wxString useLine(const Record& record) {
        if (record.clientId.empty())
            return "NO ONE\n";
        if (isHeldByThisClient(record))
            return "YOU\n";
        if (record.hideClientInfo)
            return "SOMEONE\n";
        wxString line = replaceControlCharacters(record.clientId) + " AT " + ipOf(record);
        if (!record.boundClientHostname.empty())
            line += " (" + replaceControlCharacters(record.boundClientHostname) + ")";
        return line + "\n";
    }

    // The mark at the end of a listing line; empty when nobody uses the item.
    template <class Record>
    static wxString useMark(const Record& record) {
        if (record.clientId.empty())
            return wxString();
        if (isHeldByThisClient(record))
            return "(In-use by you)";
        if (record.hideClientInfo)
            return "(In-use by someone)";
        return "(In-use by:" + replaceControlCharacters(record.clientId) + " at " + ipOf(record) +
               ")";
    }

private:
    template <class Record>
    static wxString ipOf(const Record& record) {
        return useIpText(record.boundConnectionIp, record.boundConnectionIp6);
    }
};
