#pragma once
// Error messages of the use road: a message box in the window, a log line in
// the daemon. Both are reached through the bus.

#include <wx/string.h>

// Posts EVT_DISPLAY_COALESCABLE_MESSAGE_BOX with the text and kErrorBoxStyle.
void postErrorMessage(const wxString& text);
// The same for a failure the caller has logged already: the daemon, whose
// messages are log lines, does not log it a second time.
void postLoggedErrorMessage(const wxString& text);
