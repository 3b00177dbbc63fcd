/*
 * Splits "host:port" texts with two levels of strictness. parseHostPort takes typed input with
 * brackets, bare IPv6 addresses and a default port, and checks the port digit by digit.
 * splitHostPortEntry only splits at the last colon and checks the port's range.
 */
#include "core/ParseHostPort.h"

namespace {

bool parsePort(const wxString& text, int& port) {
    if (text.empty())
        return false;
    long value = 0;
    for (wxUniChar c : text) {
        // Signs, blanks and any other non-digit fail, so "+80" and " 80" are refused.
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c.GetValue() - '0');
        if (value > 65535)
            return false;  // also keeps long digit runs from overflowing
    }
    // Port 0, also written "000", is refused.
    if (value < 1)
        return false;
    port = static_cast<int>(value);
    return true;
}

wxString withoutBrackets(const wxString& host) {
    // Brackets are removed only as an outer pair: "[::1]" gives "::1", while "[::1" is kept as it
    // is.
    if (host.length() >= 2 && host.StartsWith("[") && host.EndsWith("]")) {
        return host.Mid(1, host.length() - 2);
    }
    return host;
}

}  // namespace

bool parseHostPort(const wxString& text, wxString& host, int& port, int defaultPort) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);

    const size_t closing = trimmed.find(']');
    const size_t lastColon = trimmed.rfind(':');
    bool ok = true;
    if (closing != wxString::npos) {
        // A colon after the closing bracket starts the port: "[::1]:8080" gives host "::1" and
        // port 8080. A colon only inside the brackets means no port was given.
        if (lastColon != wxString::npos && lastColon > closing) {
            host = trimmed.substr(0, lastColon);
            ok = parsePort(trimmed.substr(lastColon + 1), port);
        } else {
            host = trimmed;
            port = defaultPort;
        }
        host = withoutBrackets(host);
    } else if (lastColon != wxString::npos && trimmed.find(':') == lastColon) {
        host = trimmed.substr(0, lastColon);
        ok = parsePort(trimmed.substr(lastColon + 1), port);
    } else {
        host = trimmed;
        port = defaultPort;
    }
    return ok;
}

bool splitHostPortEntry(const wxString& entry, wxString* host, uint32_t* port) {
    const size_t colon = entry.rfind(':');
    if (colon == wxString::npos)
        return false;
    long value = 0;
    // ToLong must consume the whole rest, so "80x" and an empty port fail; ":80" still gives an
    // empty host.
    if (!entry.substr(colon + 1).ToLong(&value, 10) || value < 1 || value > 65535)
        return false;
    *host = entry.substr(0, colon);
    *port = static_cast<uint32_t>(value);
    return true;
}
