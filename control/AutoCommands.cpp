/*
 * Registers the auto-find and auto-use commands on the IPC server. Each handler reads the current
 * setting from the configuration and asks do_toggle whether the request's argument needs a change.
 * Only when it does is the model's setter called, so repeated requests for the same state leave
 * the model alone. The handlers hold a pointer to the server. "AUTOCONNECT CLEAR ALL" instead
 * posts a clear message with target "*" on the bus.
 */
#include "control/AutoCommands.h"

#include <wx/log.h>

#include "control/CommandReplies.h"
#include "control/IPCServer.h"
#include "core/Application.h"
#include "core/AutoUseRules.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/ModelAccess.h"
#include "core/records/ClearAutoUsePayload.h"

namespace {

using Request = IPCServer::Request;
using ItemAddress = IPCServer::ItemAddress;

// The setting is turned into the "1"/"0" text that do_toggle compares against.
const char* asText(bool on) {
    return on ? "1" : "0";
}

wxString autoFind(IPCServer& server, const Request& r) {
    Application& app = *server.app();
    const bool on = app.configReadBool(config::kAutoFind, app.autoFindAtStart);
    // For example, with the setting on and argument "off", do_toggle("1", "off") is true, so
    // setAutoFind(false) runs.
    if (do_toggle(asText(on), r.args[0])) {
        server.model().setAutoFind(!on);
    } else if (!r.args[0].empty() && !on) {
        // Asked for off while the setting reads off: after a reset of the
        // configuration the finder started before may still run, and
        // stopping a stopped finder changes nothing.
        server.model().setAutoFind(false);
    }
    return replies::OK;
}

wxString autoUseAll(IPCServer& server, const Request& r) {
    const bool on = server.app()->configReadBool(AutoUseRules::allKey(), false);
    if (do_toggle(asText(on), r.args[0]))
        server.model().setAutoUseAll(!on);
    return replies::OK;
}

wxString autoUseHub(IPCServer& server, const Request& r, bool on) {
    // A connection id of zero or less means no hub has that name.
    const int connectionId = server.model().getConnectionIdByHubName(r.args[0]);
    if (connectionId <= 0)
        return replies::INVALID_ADDRESS;
    const auto id = static_cast<uint16_t>(connectionId);
    const wxString name = server.model().getQualifiedHubName(id);
    if (name.empty())
        return replies::INVALID_ADDRESS;
    // The hub's stored text decides. With "1" stored, "on" changes nothing. With nothing stored,
    // "on" sets it and a clear does nothing.
    const wxString current = server.app()->configReadString(AutoUseRules::hubKey(name), "");
    if (do_toggle(current, on ? "on" : "off"))
        server.model().setAutoUseHub(id, on);
    return replies::OK;
}

wxString autoUseGroup(IPCServer& server, const Request& r, bool on) {
    ItemAddress group;
    if (!server.parseGroupAddress(r.args[0], &group))
        return replies::INVALID_ADDRESS;
    const wxString name = server.model().getQualifiedHubName(group.connectionId);
    if (name.empty())
        return replies::INVALID_ADDRESS;
    // Same check as for a hub, keyed by the qualified hub name and the group's item.
    const wxString current =
        server.app()->configReadString(AutoUseRules::groupKey(name, group.item), "");
    if (do_toggle(current, on ? "on" : "off"))
        server.model().setAutoUseGroup(group.item, group.connectionId, on);
    return replies::OK;
}

}  // namespace

// With an empty argument the result is always true, a flip. Each call writes one log line.
bool do_toggle(const wxString& current, const wxString& argument) {
    bool result = true;
    if (!argument.empty()) {
        const bool wanted = argument.IsSameAs("on", false);
        // For example, current "0" and argument "ON" give wanted true, and false differs from
        // true, so the result is true.
        result = (current == "1") != wanted;
    }
    wxLogMessage("do_toggle: %s - %s = %d", current, argument, result ? 1 : 0);
    return result;
}

void AutoCommands::addTo(IPCServer& server) {
    // Without an application none of these commands is registered.
    if (!server.app())
        return;
    IPCServer* s = &server;
    server.addCommand("AUTOFIND", [s](const Request& r) { return autoFind(*s, r); });
    server.addCommand("AUTOCONNECT ALL", [s](const Request& r) { return autoUseAll(*s, r); });
    server.addCommand("AUTOCONNECT HUB", [s](const Request& r) { return autoUseHub(*s, r, true); });
    server.addCommand("AUTOCONNECT CLEAR HUB",
                      [s](const Request& r) { return autoUseHub(*s, r, false); });
    server.addCommand("AUTOCONNECT GROUP",
                      [s](const Request& r) { return autoUseGroup(*s, r, true); });
    server.addCommand("AUTOCONNECT CLEAR GROUP",
                      [s](const Request& r) { return autoUseGroup(*s, r, false); });
    // This command ignores its arguments and always answers OK once the message is posted.
    server.addCommand("AUTOCONNECT CLEAR ALL", [](const Request&) -> wxString {
        ClearAutoUsePayload clear;
        clear.target = "*";
        postMessage(EVT_CLEAR_AUTO_USE, clear);
        return replies::OK;
    });
}
