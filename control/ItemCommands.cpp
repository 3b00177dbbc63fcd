/*
 * Registers on an IPCServer the commands that rename hubs, groups and devices, describe one of
 * them, or list them all. Each handler is a lambda holding a pointer to the server; it parses its
 * arguments with the server's address parsers and either posts a rename message on the bus or
 * returns a text the model builds. A rename reply says only that the message was posted. Without
 * an application nothing is registered, so these words then get the unknown-request reply.
 */
#include "control/ItemCommands.h"

#include "control/CommandReplies.h"
#include "control/IPCServer.h"
#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/ModelAccess.h"
#include "core/ModelTexts.h"
#include "core/Product.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/RenameServerPayload.h"

namespace {

using Request = IPCServer::Request;
using ItemAddress = IPCServer::ItemAddress;

const char* enabledWord(bool on) {
    return on ? "enabled" : "disabled";
}

wxString listing(IPCServer& server, bool full) {
    Application& app = *server.app();
    const bool all = readSetting(&app, config::kAutoShareAll);
    // The Autofind line shows the stored setting, with autoFindAtStart passed as its default.
    const bool autoFind = app.configReadBool(config::kAutoFind, app.autoFindAtStart);
    wxString text = ModelTexts::autoConnectMarker(false, all) + PROGRAM_TITLE +
                    ", below are the available devices:\n\n";
    text += server.model().getDeviceListText(full);
    text += "\n* means Autoconnect enabled, + means Autoconnect inherited\n";
    text += wxString("Autofind: ") + enabledWord(autoFind) + "\n";
    text += wxString("Autoconnect All: ") + enabledWord(all) + "\n";
    // The last line of the listing carries no trailing newline.
    text += wxString::Format("%s %s running as a service", PROGRAM_TITLE,
                             server.service() ? "is" : "not");
    return text;
}

// A local name for a device or a group.
wxString setName(IPCServer& server, const Request& r, bool device) {
    ItemAddress item;
    // A failed parse here gives INVALID_ADDRESS, while the info commands give
    // INVALID_ADDRESS_LOWER; an empty name in args[1] is posted as it is.
    const bool parsed = device ? server.parseDeviceAddress(r.args[0], &item)
                               : server.parseGroupAddress(r.args[0], &item);
    if (!parsed)
        return replies::INVALID_ADDRESS;
    AddressConnIdStringPayload name;
    name.address = item.item;
    name.connectionId = item.connectionId;
    name.string = r.args[1];
    postMessage(device ? EVT_SET_DEVICE_NICKNAME : EVT_SET_GROUP_NICKNAME, name);
    return replies::OK;
}

wxString deviceInfo(IPCServer& server, const Request& r) {
    ItemAddress device;
    if (!server.parseDeviceAddress(r.args[0], &device))
        return replies::INVALID_ADDRESS_LOWER;
    return server.model().getDeviceInfoText(device.item, device.connectionId);
}

wxString groupInfo(IPCServer& server, const Request& r) {
    ItemAddress group;
    if (!server.parseGroupAddress(r.args[0], &group))
        return replies::INVALID_ADDRESS_LOWER;
    return server.model().getGroupInfoText(group.item, group.connectionId);
}

wxString hubInfo(IPCServer& server, const Request& r) {
    // A hub is named only by its name; there is no numeric form as for devices.
    const int connectionId = server.model().getConnectionIdByHubName(r.args[0]);
    if (connectionId < 0)
        return replies::INVALID_ADDRESS_LOWER;
    return server.model().getHubInfoText(static_cast<uint16_t>(connectionId));
}

}  // namespace

void ItemCommands::addTo(IPCServer& server) {
    // Commands capture the raw server pointer; they live in the server's own table, so they cannot
    // outlive it.
    if (!server.app())
        return;
    IPCServer* s = &server;
    server.addCommand("DEVICE NAME", [s](const Request& r) { return setName(*s, r, true); });
    server.addCommand("GROUP NAME", [s](const Request& r) { return setName(*s, r, false); });
    server.addCommand("HUB NAME", [](const Request& r) -> wxString {
        // The model finds the hub from these fields; a hub not connected keeps no name.
        RenameServerPayload rename;
        rename.hostnameColonPort = r.args[0];
        rename.serverName = r.args[1];
        postMessage(EVT_RENAME_HUB, rename);
        return replies::OK;
    });
    server.addCommand("DEVICE INFO", [s](const Request& r) { return deviceInfo(*s, r); });
    server.addCommand("GROUP INFO", [s](const Request& r) { return groupInfo(*s, r); });
    server.addCommand("HUB INFO", [s](const Request& r) { return hubInfo(*s, r); });
    server.addCommand(
        "LIST", [s](const Request& r) { return listing(*s, r.args[0].IsSameAs("FULL", false)); });
    server.addCommand("LIST FULL", [s](const Request&) { return listing(*s, true); });
    server.addCommand("GET FULL STATE",
                      [s](const Request&) { return s->model().getFullStateXml(); });
}
