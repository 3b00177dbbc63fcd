#pragma once
// Error messages of the use road: a message box in the window, a log line in
// the daemon. Both are reached through the bus.

#include <wx/string.h>

// The toolkit's style of an error message: an OK button with the error icon.
constexpr long kErrorMessageStyle = 516;

// Posts EVT_DISPLAY_COALESCABLE_MESSAGE_BOX with the text and the error style.
void postErrorMessage(const wxString& text);
