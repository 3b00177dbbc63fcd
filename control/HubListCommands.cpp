/*
 * Registers the same four commands for the known-hub list and for the hidden-hub list. Each set is
 * driven by one HubListKind, which names the command words, the configuration key and the two
 * message ids. ADD and REMOVE parse the typed host[:port] and post a message. REMOVE ALL reads the
 * stored list once and posts one removal for each entry that splits. LIST prints the stored
 * entries.
 */
#include "control/HubListCommands.h"

#include <wx/log.h>

#include "control/CommandReplies.h"
#include "control/IPCServer.h"
#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/ParseHostPort.h"
#include "core/payloads/HostPortPayload.h"

namespace {

using Request = IPCServer::Request;

// One of the two lists and the messages that change it.
struct HubListKind {
    const char* words;  // "KNOWN HUB" or "HIDDEN HUB"
    const char* key;
    int addId;
    int removeId;
    bool hubIds;  // whether the commands recognise (and refuse) hub ids
};

// Only the known-hub commands check for hub ids; the hidden-hub ones pass every argument straight
// to the parser.
const HubListKind kKnown{"KNOWN HUB", config::kManualHubs.key, EVT_ADD_KNOWN_HUB,
                         EVT_REMOVE_KNOWN_HUB, true};
const HubListKind kHidden{"HIDDEN HUB", config::kHiddenHubs.key, EVT_HIDE_HUB, EVT_UNHIDE_HUB,
                          false};

// The reply is OK as soon as the message is posted; the list itself is changed by the message's
// receivers.
wxString change(const HubListKind& kind, const Request& r, bool add) {
    if (kind.hubIds && HubListCommands::isHubId(r.args[0]))
        return add ? "ERROR: A hub id cannot be added; give the hub's host[:port]"
                   : "ERROR: A hub id cannot be removed; give the hub's host[:port]";
    wxString host;
    int port = kDefaultHubPort;
    // An empty host ("KNOWN HUB ADD," or ":18574") names no hub: stored, it
    // would fail every start.
    if (!parseHostPort(r.args[0], host, port, kDefaultHubPort) || host.empty())
        return replies::INVALID_ADDRESS;
    postMessage(add ? kind.addId : kind.removeId, HostPortPayload(host, port));
    return replies::OK;
}

wxString removeAll(Application& app, const HubListKind& kind) {
    // Read once: the receivers change the list while the messages wait.
    for (const wxString& entry : HubListCommands::entries(app.configReadString(kind.key, ""))) {
        wxString host;
        int port = 0;
        if (entry.empty())
            continue;
        if (kind.hubIds && HubListCommands::isHubId(entry)) {
            wxLogWarning("%s REMOVE ALL: an entry that is a hub id was left in the list",
                         kind.words);
            continue;
        }
        if (!HubListCommands::splitEntry(entry, &host, &port)) {
            wxLogWarning("%s REMOVE ALL: an entry without a valid port was left in the list",
                         kind.words);
            continue;
        }
        // Entries that were skipped stay in the stored list, and the reply is still OK; each skip
        // was logged above, apart from empty entries.
        postMessage(kind.removeId, HostPortPayload(host, port));
    }
    return replies::OK;
}

wxString listing(Application& app, const HubListKind& kind) {
    wxString text;
    for (const wxString& entry : HubListCommands::entries(app.configReadString(kind.key, "")))
        text += entry + "\n";
    return text;
}

void addCommands(IPCServer& server, const HubListKind& kind) {
    Application* app = server.app();
    // The lambdas keep a pointer to kKnown or kHidden, which are namespace constants that last for
    // the whole program. They also keep the Application pointer that addTo checked.
    const HubListKind* k = &kind;
    const wxString words = kind.words;
    server.addCommand(words + " ADD", [k](const Request& r) { return change(*k, r, true); });
    server.addCommand(words + " REMOVE", [k](const Request& r) { return change(*k, r, false); });
    server.addCommand(words + " REMOVE ALL",
                      [app, k](const Request&) { return removeAll(*app, *k); });
    server.addCommand(words + " LIST", [app, k](const Request&) { return listing(*app, *k); });
}

}  // namespace

// With "a,,b," the entries are "a", "" and "b": start jumps past each comma, and the loop ends
// once start reaches the length. A trailing comma therefore adds nothing, and an empty list gives
// no entries.
std::vector<wxString> HubListCommands::entries(const wxString& list) {
    std::vector<wxString> out;
    size_t start = 0;
    while (start < list.length()) {
        size_t comma = list.find(',', start);
        if (comma == wxString::npos)
            comma = list.length();
        out.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

bool HubListCommands::isHubId(const wxString& text) {
    return text.length() == 22 && text.Find(':') == wxNOT_FOUND && text.Find('.') == wxNOT_FOUND;
}

bool HubListCommands::splitEntry(const wxString& entry, wxString* host, int* port) {
    wxString typed = entry;
    const size_t lastColon = entry.rfind(':');
    // A bare IPv6 entry has no ']' and more than one colon. "fe80::1:18574" becomes
    // "[fe80::1]:18574", the last colon being taken as the port's. An entry with one colon or none
    // is parsed as it stands.
    const bool bareV6 = entry.Find(']') == wxNOT_FOUND && lastColon != wxString::npos &&
                        entry.find(':') != lastColon;
    if (bareV6)
        typed = "[" + entry.substr(0, lastColon) + "]" + entry.substr(lastColon);
    *port = kDefaultHubPort;
    return parseHostPort(typed, *host, *port, kDefaultHubPort);
}

void HubListCommands::addTo(IPCServer& server) {
    // Without an Application no command of either list is registered, because REMOVE ALL and LIST
    // read the configuration through it.
    if (!server.app())
        return;
    addCommands(server, kKnown);
    addCommands(server, kHidden);
}
