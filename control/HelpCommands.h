#pragma once
// "HELP" and "HELP EXAMPLES": fixed texts for a person at the command line.
// The command list names only the commands a person types; the others work
// without being listed.

#include <wx/string.h>

class IPCServer;

class HelpCommands {
public:
    static void addTo(IPCServer& server);

    static wxString helpText();
    static wxString examplesText();
};
