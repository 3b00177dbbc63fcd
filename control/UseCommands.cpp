/*
 * Registers the IPC server's use and stop-using commands. Each handler, except the all-groups one,
 * parses the address, adds an acknowledgement waiter for the request, posts the matching bus
 * message and replies OK at once, before the main thread has acted on it.
 */
#include "control/UseCommands.h"

#include "control/CommandReplies.h"
#include "control/IPCServer.h"
#include "core/Bus.h"
#include "core/UseRequests.h"
#include "core/payloads/AddressConnIdStringPayload.h"

namespace {

using Request = IPCServer::Request;
using ItemAddress = IPCServer::ItemAddress;

// args[0] is the device address and args[1] the password; an empty password posts the use
// directly, so the request must carry a second argument, even an empty one.
wxString connectDevice(IPCServer& server, const Request& r) {
    ItemAddress device;
    if (!server.parseDeviceAddress(r.args[0], &device))
        return replies::INVALID_ADDRESS;
    server.addListenFor(r, device, ListenFor::LISTEN_USE_DEVICE);
    if (r.args[1].empty()) {
        postMessage(EVT_USE_DEVICE, qualifiedAddress(device.item, device.connectionId));
        return replies::OK;
    }
    // The device password; the use follows once the hub accepts it.
    AddressConnIdStringPayload password;
    password.address = device.item;
    password.connectionId = device.connectionId;
    password.string = r.args[1];
    postMessage(EVT_SEND_DEVICE_PASSWORD, password);
    return replies::OK;
}

// An unparsable address gets the lower-case reply here, unlike connecting a device.
wxString disconnectDevice(IPCServer& server, const Request& r) {
    ItemAddress device;
    if (!server.parseDeviceAddress(r.args[0], &device))
        return replies::INVALID_ADDRESS_LOWER;
    server.addListenFor(r, device, ListenFor::LISTEN_STOP_USING_DEVICE);
    postMessage(EVT_STOP_USING_DEVICE, qualifiedAddress(device.item, device.connectionId));
    return replies::OK;
}

// Connecting and disconnecting a group share this path: use picks the waiter kind, the message and
// the invalid-address reply.
wxString useGroup(IPCServer& server, const Request& r, bool use) {
    ItemAddress group;
    if (!server.parseGroupAddress(r.args[0], &group))
        return use ? replies::INVALID_ADDRESS : replies::INVALID_ADDRESS_LOWER;
    server.addListenFor(r, group,
                        use ? ListenFor::LISTEN_USE_GROUP : ListenFor::LISTEN_STOP_USING_GROUP);
    postMessage(use ? EVT_USE_GROUP : EVT_STOP_USING_GROUP,
                qualifiedGroup(group.item, group.connectionId));
    return replies::OK;
}

}  // namespace

void UseCommands::addTo(IPCServer& server) {
    // The lambdas keep this pointer, so the server must outlive its own commands.
    IPCServer* s = &server;
    server.addCommand("CONNECT DEVICE", [s](const Request& r) { return connectDevice(*s, r); });
    server.addCommand("DISCONNECT DEVICE",
                      [s](const Request& r) { return disconnectDevice(*s, r); });
    server.addCommand("CONNECT GROUP", [s](const Request& r) { return useGroup(*s, r, true); });
    server.addCommand("DISCONNECT GROUP", [s](const Request& r) { return useGroup(*s, r, false); });
    // Carries no address and adds no waiter; OK means only that the message was posted.
    server.addCommand("DISCONNECT ALL GROUPS", [](const Request&) -> wxString {
        postMessage(EVT_STOP_USING_ALL_GROUPS);
        return replies::OK;
    });
}
