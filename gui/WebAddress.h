#pragma once
// Pages handed to the desktop's web browser: a hub's web interface and the
// online manual.
//
// The hub's address comes from the network (the connection's peer address)
// or from the hub's own host text, so it is checked before a browser sees
// it: only an IPv4 literal, an IPv6 literal (bracketed in the page address)
// or a plain host name is accepted, and the page address is built from the
// scheme, that host and "/" alone. Anything else is refused and logged.

#include <wx/string.h>

#include <functional>

// The start page of the online manual (a page of this project's own site).
extern const char* const kOnlineManualAddress;

// "https://" + host + "/" for an acceptable host, the empty text otherwise.
// A bare IPv6 literal is put in brackets; a bracketed one is kept as it is.
wxString hubWebAddress(const wxString& host);

// A plain host name: dot-separated labels of letters, digits and hyphens,
// none empty or longer than 63 characters, none beginning or ending with a
// hyphen, the last not all digits, 253 characters at most in all (one final
// dot allowed).
bool isPlainHostName(const wxString& host);

// An IPv4 or IPv6 address in its numeric form, without brackets.
bool isIpLiteral(const wxString& host);

// Hands the address to the default browser without a busy cursor. On
// failure logs "Browser didn't launch ok" with `location` and tells the user
// in a message box (queued with the window's other boxes). Returns whether
// the browser started.
bool openInBrowser(const wxString& address, const char* location);

// Tests replace the browser (and restore it with an empty function).
void setBrowserLauncherForTests(std::function<bool(const wxString&)> launcher);
