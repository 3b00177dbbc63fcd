#pragma once
// Splits a "host:port" text as typed for known and hidden hubs.

#include <wx/string.h>

// The text is trimmed of white space. "[v6]:port" splits at the last ":";
// "[v6]" alone, a bare IPv6 address (two or more ":") and a host without ":"
// take `defaultPort`; "host:port" splits at its one ":". The brackets of an
// IPv6 literal are removed from `host`, since a bracketed host cannot be
// resolved. Returns false when a port is given but is not a whole decimal
// number from 1 to 65535; `host` and `port` are then unspecified.
bool parseHostPort(const wxString& text, wxString& host, int& port, int defaultPort);
