/*
 * Maps a connection phase to display text and adds the error and security marks. For ended or
 * closing connections it defers to connectionErrorText with showConnectFailure set.
 */
#include "core/ConnectionStateText.h"

#include "core/ConnectionErrorText.h"
#include "core/records/RecordStates.h"

wxString connectionStateText(int state, bool secure, bool error, int serverError, int clientError) {
    const wxString suffix = error ? " (error)" : "";
    switch (static_cast<ConnectionPhase>(state)) {
        case ConnectionPhase::Waiting:
            return "Waiting" + suffix;
        case ConnectionPhase::Connecting:
            return "Attempting to connect" + suffix;
        case ConnectionPhase::Connected:
            return "Authenticating" + suffix;
        case ConnectionPhase::LoggedIn:
            // The error mark comes before the security mark, as in "Active (error) (secure)".
            return "Active" + suffix + (secure ? " (secure)" : " (unencrypted)");
        case ConnectionPhase::Ended:
        case ConnectionPhase::Closing:
            return connectionErrorText(serverError, clientError, true);
        default:
            return "Closed" + suffix;
    }
}
