/*
 * Checks the two text functions for a connection's state and its error against tables. Each row
 * gives the inputs and the exact text expected, and a failure names the row's state or error
 * codes.
 */
#include <gtest/gtest.h>

#include "core/ConnectionErrorText.h"
#include "core/ConnectionStateText.h"

namespace {

TEST(ConnectionStateText, EachStateHasItsText) {
    struct Case {
        int state;
        bool secure, error;
        int serverError, clientError;
        const char* text;
    };
    // With the error flag set, states 2, 3, 4 and 1 add "(error)". State 1 also adds "(secure)" or
    // "(unencrypted)" from the secure flag, so 1 with both flags gives "Active (error) (secure)".
    for (const Case& c : {
             Case{2, false, false, 0, 0, "Waiting"},
             Case{2, false, true, 0, 0, "Waiting (error)"},
             Case{3, true, false, 0, 0, "Attempting to connect"},
             Case{3, false, true, 0, 0, "Attempting to connect (error)"},
             Case{4, false, false, 0, 0, "Authenticating"},
             Case{4, false, true, 0, 0, "Authenticating (error)"},
             Case{1, true, false, 0, 0, "Active (secure)"},
             Case{1, false, false, 0, 0, "Active (unencrypted)"},
             Case{1, true, true, 0, 0, "Active (error) (secure)"},
             Case{1, false, true, 0, 0, "Active (error) (unencrypted)"},
             // Closed connections say why, never with the error suffix.
             Case{5, false, true, 0, 0, "Unable to connect"},
             Case{6, false, false, 1, 0, "Unregistered Client Id"},
             Case{5, true, false, 0, 4, "Hidden Hub"},
             Case{0, false, false, 0, 0, "Closed"},
             Case{7, false, true, 0, 0, "Closed (error)"},
             Case{-1, false, false, 2, 2, "Closed"},
         }) {
        // The state 5 and 6 rows give the texts that connectionErrorText gives for the same codes.
        // State -1 with both codes set still gives plain "Closed".
        EXPECT_EQ(connectionStateText(c.state, c.secure, c.error, c.serverError, c.clientError),
                  c.text)
            << "state " << c.state;
    }
}

TEST(ConnectionErrorText, TheHubsRefusalComesFirst) {
    struct Case {
        int serverError, clientError;
        bool showConnectFailure;
        const char* text;
    };
    // A nonzero server code decides over the client code, so 1/2 gives "Unregistered Client Id".
    // With server 0, the client code beats the connect-failure flag: 0/4 gives "Hidden Hub". The
    // pair 0/0 gives "Unable to connect" only with the flag, and an empty text without it.
    for (const Case& c : {
             Case{1, 2, false, "Unregistered Client Id"},
             Case{2, 0, false, "Invalid Client Cert"},
             Case{3, 3, true, "Too many Clients"},
             Case{4, 0, false, "May need new Client"},
             Case{-7, 4, false, "May need new Client"},
             Case{0, 0, true, "Unable to connect"},
             Case{0, 0, false, ""},
             Case{0, 2, false, "Duplicate connection"},
             Case{0, 3, false, "Incompatible Hub"},
             Case{0, 4, true, "Hidden Hub"},
             Case{0, 1, false, "Invalid Hub Cert"},
             Case{0, 5, false, "Invalid Hub Cert"},
             Case{0, -1, true, "Invalid Hub Cert"},
         }) {
        EXPECT_EQ(connectionErrorText(c.serverError, c.clientError, c.showConnectFailure), c.text)
            << c.serverError << "/" << c.clientError;
    }
}

}  // namespace
