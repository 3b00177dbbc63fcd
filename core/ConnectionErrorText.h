#pragma once
// Why a hub connection is closed, in words: the hub's refusal of the login
// (serverError) comes before the client's own reason (clientError).

#include <wx/string.h>

// With both reasons 0 the text is "Unable to connect" when
// showConnectFailure is set, else empty.
wxString connectionErrorText(int serverError, int clientError, bool showConnectFailure);
