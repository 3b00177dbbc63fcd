#pragma once
// Logging a line that a hub can make the client write: it goes through the
// process's HubLineLimiter, which writes what is new and counts what
// repeats.

#include <wx/log.h>
#include <wx/string.h>

#include "core/HubLineKind.h"
#include "core/HubLineLimiter.h"
#include "core/HubLineSource.h"

// The process's limiter, while one is set (LocalApplication sets its own
// while it runs). Without one every line is written, as in tests of single
// components. Set and cleared on the main thread while no hub thread runs.
void setHubLineLimiter(HubLineLimiter* limiter);
HubLineLimiter* hubLineLimiter();

// Logs `text` at `level` as the toolkit's log calls do, unless the limiter
// holds it back. The record names the caller's file, line and function, as
// a log call written there would (the compiler's builtins fill them in);
// the place also tells the limiter which lines are the same line again. A
// text longer than HubLineLimiter::kLongestLineBytes is cut.
void logHubLine(HubLineKind kind, const HubLineSource& source, wxLogLevel level,
                const wxString& text, const char* file = __builtin_FILE(),
                int line = __builtin_LINE(), const char* function = __builtin_FUNCTION());

// The hub at this address ("host:port", as hubLineAddress makes it) is in
// the user's known-hub list: its news is never crowded out by hubs found
// on the network.
void noteKnownHub(const wxString& address);
// The user asked for the hub at this address (added it): the lines of its
// next connection are news again.
void noteHubAskedFor(const wxString& address);
