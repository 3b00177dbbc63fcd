#pragma once
// The auto-find and auto-use commands: "AUTOFIND", "AUTOCONNECT ALL",
// "AUTOCONNECT HUB", "AUTOCONNECT CLEAR HUB", "AUTOCONNECT GROUP",
// "AUTOCONNECT CLEAR GROUP" and "AUTOCONNECT CLEAR ALL". A command that asks
// for "on" or "off" sets the setting to that value in one step on the main
// thread, so two quick requests for "on" end on; without an argument
// "AUTOFIND" and "AUTOCONNECT ALL" flip their setting.

#include <wx/string.h>

class IPCServer;

// Whether a setting whose stored text is `current` ("1" meaning on) must
// change to reach what `argument` asks for: an empty argument asks for a
// flip, "on" (any case) for on, anything else for off.
bool do_toggle(const wxString& current, const wxString& argument);

class AutoCommands {
public:
    static void addTo(IPCServer& server);
};
