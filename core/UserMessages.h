#pragma once
// Error messages of the use road: a message box in the window, a log line in
// the daemon. Both are reached through the bus.

#include <wx/string.h>

// Posts EVT_DISPLAY_COALESCABLE_MESSAGE_BOX with the text and kErrorBoxStyle.
void postErrorMessage(const wxString& text);
