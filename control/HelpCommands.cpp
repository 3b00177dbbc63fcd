/*
 * Builds the two help texts from static tables and registers the commands that return them.
 * helpText() writes a heading with the product title and the version, then one padded row per
 * entry of kRows; the first two rows form the column headings. examplesText() joins kExamples with
 * line feeds. Neither text depends on the request or on any state, so both commands give the same
 * reply every time.
 */
#include "control/HelpCommands.h"

#include "control/IPCServer.h"
#include "core/Product.h"

namespace {

// Every description starts in column 37.
constexpr size_t kCommandColumn = 36;

struct HelpRow {
    const char* command;
    const char* description;
};

// Each command is padded to kCommandColumn characters, so each must be shorter than that. The
// longest one here, "CONNECT DEVICE,<address>[,password]", has 35 characters and gets a single
// space.
const HelpRow kRows[] = {
    {"Command", "Description"},
    {"=======", "==========="},
    {"LIST [FULL]", "List Hubs, groups and devices"},
    {"AUTOCONNECT GROUP,<address>", "Autoconnect to a group on a Hub"},
    {"AUTOCONNECT CLEAR GROUP,<address>", "Clear Autoconnect to a group on a Hub"},
    {"AUTOCONNECT CLEAR ALL", "Clear all Autoconnect settings"},
    {"KNOWN HUB ADD,<address>[:port]", "Add a Hub to the Known Hubs list"},
    {"KNOWN HUB REMOVE,<address>[:port]", "Remove a Hub from the the Known Hubs list"},
    {"KNOWN HUB REMOVE ALL", "Remove all Hubs from the Known Hubs list"},
    {"KNOWN HUB LIST", "List all Hubs in the Known Hubs list"},
    {"HUB INFO,<hub name>", "Hub Information"},
    {"GROUP INFO,<address>", "Group Information"},
    {"DEVICE INFO,<address>", "Device Information"},
    {"CONNECT GROUP,<address>", "Connect to a group"},
    {"DISCONNECT GROUP,<address>", "Disconnect from a group"},
    {"CONNECT DEVICE,<address>[,password]",
     "Connect to a device (must already be connected to group)"},
    {"DISCONNECT DEVICE,<address>", "Disconnect from a device"},
    {"HUB NAME,<hub name>,<new name>", "Assign local name to Hub"},
    {"GROUP NAME,<address>,<new name>", "Assign local name to group"},
    {"DEVICE NAME,<address>,<new name>", "Assign local name to device"},
    {"HIDDEN HUB ADD,<address>[:port]", "Add a Hub to the Hidden Hubs list"},
    {"HIDDEN HUB REMOVE,<address>[:port]", "Remove a Hub from the the Hidden Hubs list"},
    {"HIDDEN HUB REMOVE ALL", "Remove all Hubs from the Hidden Hubs list"},
    {"HIDDEN HUB LIST", "List all Hubs in the Hidden Hubs list"},
    {"AUTOFIND[,ON|,OFF]", "Turn autofind on/off"},
    {"SHOW LOG", "Show manager log messages"},
    {"CLEAR LOG", "Clear manager log messages"},
    {"EXIT", "Shutdown the Manager"},
    {"HELP", "Help"},
    {"HELP EXAMPLES", "Help examples"},
};

// Sample sessions, printed as they stand. An entry that begins with a line feed puts a blank line
// before its heading, because examplesText() adds one more line feed after every entry.
const char* const kExamples[] = {
    "Examples:",
    "\n>> To get a list of Hubs:",
    "vnxmanager LIST",
    " VX02-Hub (VX02-Hub.local.:18574)",
    "    Group 1  (VX02-Hub.1)",
    "        USB DISK 3.0 (VX02-Hub.1201)",
    "    Group 2  (VX02-Hub.2)",
    "\n>> To Autoconnect to a group:",
    "vnxmanager AUTOCONNECT GROUP,VX02-Hub.1",
    "OK",
    "vnxmanager LIST",
    " VX02-Hub (VX02-Hub.local.:18574)",
    "*   Group 1  (VX02-Hub.1) (In-use by you)",
    "+       USB DISK 3.0 (VX02-Hub.1201) (In-use by you)",
    "    Group 2  (VX02-Hub.2)",
    "\n>> To disable Autoconnect:",
    "vnxmanager AUTOCONNECT CLEAR GROUP,VX02-Hub.1",
    "OK",
    "vnxmanager LIST",
    " VX02-Hub (VX02-Hub.local.:18574)",
    "    Group 1  (VX02-Hub.1) (In-use by you)",
    "        USB DISK 3.0 (VX02-Hub.1201) (In-use by you)",
    "    Group 2  (VX02-Hub.2)",
    "\n>> To disconnect from a device:",
    "vnxmanager DISCONNECT DEVICE,VX02-Hub.1201",
    "OK",
    "vnxmanager LIST",
    " VX02-Hub (VX02-Hub.local.:18574)",
    "    Group 1  (VX02-Hub.1) (In-use by you)",
    "        USB DISK 3.0 (VX02-Hub.1201)",
    "    Group 2  (VX02-Hub.2)",
};

}  // namespace

wxString HelpCommands::helpText() {
    // The title with the registered-trade-mark sign.
    const wxString title = wxString::FromUTF8("Varnexa\xC2\xAE Manager");
    // The title is made with FromUTF8 so its bytes are read as UTF-8 whatever the locale's
    // conversion would do. The text opens with a blank line and leaves another after the legend,
    // before the table.
    wxString text = wxString::Format("\n%s (v%s)\nCommands (<> = required, [] = optional):\n\n",
                                     title, CLIENT_VERSION);
    for (const HelpRow& row : kRows) {
        wxString command = row.command;
        // Pad appends the given number of spaces. "LIST [FULL]" has 11 characters and gets 25
        // spaces, so its description starts after 36 characters, in column 37.
        command.Pad(kCommandColumn - command.length());
        text += command + row.description + "\n";
    }
    return text;
}

wxString HelpCommands::examplesText() {
    wxString text;
    // Each entry becomes one line. No entry ends in a line feed, so the text ends with exactly
    // one.
    for (const char* line : kExamples)
        text += wxString(line) + "\n";
    return text;
}

void HelpCommands::addTo(IPCServer& server) {
    // Both lambdas ignore the request, so the reply never depends on what follows the command
    // words.
    server.addCommand("HELP", [](const IPCServer::Request&) { return helpText(); });
    server.addCommand("HELP EXAMPLES", [](const IPCServer::Request&) { return examplesText(); });
}
