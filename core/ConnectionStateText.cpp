#include "core/ConnectionStateText.h"

#include "core/ConnectionErrorText.h"

wxString connectionStateText(int state, bool secure, bool error, int serverError, int clientError) {
    const wxString suffix = error ? " (error)" : "";
    switch (state) {
        case 2:
            return "Waiting" + suffix;
        case 3:
            return "Attempting to connect" + suffix;
        case 4:
            return "Authenticating" + suffix;
        case 1:
            return "Active" + suffix + (secure ? " (secure)" : " (unencrypted)");
        case 5:
        case 6:
            return connectionErrorText(serverError, clientError, true);
        default:
            return "Closed" + suffix;
    }
}
