#pragma once
// The one place a "host:port" text is split, in its two forms: as a user
// types it (known and hidden hubs, the add-hub dialog), and as the client
// writes it itself (hub-list entries, finder reports).

#include <wx/string.h>

#include <cstdint>

// The port a hub listens on unless told otherwise: with TLS, and without.
constexpr int kDefaultHubPort = 18574;
constexpr int kDefaultPlainHubPort = 18575;

// The text is trimmed of white space. "[v6]:port" splits at the last ":";
// "[v6]" alone, a bare IPv6 address (two or more ":") and a host without ":"
// take `defaultPort`; "host:port" splits at its one ":". The brackets of an
// IPv6 literal are removed from `host`, since a bracketed host cannot be
// resolved. Returns false when a port is given but is not a whole decimal
// number from 1 to 65535; `host` and `port` are then unspecified.
bool parseHostPort(const wxString& text, wxString& host, int& port, int defaultPort);

// A "host:port" the client wrote (HubList entries, the name a finder
// reports): split at its last ":" (so an IPv6 host keeps its own colons).
// False when there is no ":" or the text after it is not a whole base-10
// number from 1 to 65535: getaddrinfo would wrap 70000 to 4464 and reach a
// hub nobody listed.
bool splitHostPortEntry(const wxString& entry, wxString* host, uint32_t* port);
