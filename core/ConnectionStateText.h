#pragma once
// The state of a hub connection in words, as the hub information block and
// the window show it (the daemon's texts use it too).

#include <wx/string.h>

// A pure function of its arguments: states 2, 3, 4 and 1 have their own
// texts (with " (error)" when `error` is set), 5 and 6 give the closing
// reason, anything else "Closed".
wxString connectionStateText(int state, bool secure, bool error, int serverError, int clientError);
