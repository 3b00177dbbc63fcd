#pragma once
// OpenSSL reports why a call failed in a per-thread error queue. Texts for
// the user and the log come from there; an empty queue never turns into a
// null passed to a format.

#include <wx/string.h>

// Drains the calling thread's error queue into one text ("; " between the
// entries); `fallback` when the queue is empty.
wxString takeOpenSslErrors(const wxString& fallback);
