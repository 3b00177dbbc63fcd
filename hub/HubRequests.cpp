/*
 * Turns bus requests into hub messages for one connection. bindTo hooks each handler to its
 * request type, and each handler reads its payload through forThisConnection, builds the message
 * with the HubRequestBuilder functions and passes it to the context's sendToHub. Device binds,
 * group binds and device passwords are noted in the ledger between building and sending, and only
 * when a message was built. The receive thread therefore never finds an entry for a request that
 * did not go out. A request that cannot be built is dropped, in some cases with a log line or a
 * message box.
 */
#include "hub/HubRequests.h"

#include <wx/log.h>

#include "core/Bus.h"
#include "core/LogHubLine.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/IgnoreDevicePayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/records/EncryptedRequest.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/PortPowerControlPayload.h"
#include "hub/HubLineSourceOf.h"
#include "hub/HubMessageContext.h"
#include "hub/HubRequestBuilder.h"
#include "hub/HubRequestLedger.h"

namespace {

// Message-box style: OK with the error icon.

bool refuseGroup(uint32_t group, uint16_t connectionId) {
    // Returns true, after logging, when the group does not fit the one byte a request carries;
    // callers then send nothing.
    if (group <= MAX_HUB_GROUP)
        return false;
    wxLogError("Group %u on connection %u is not a hub group; request not sent", group,
               unsigned(connectionId));
    return true;
}

}  // namespace

HubRequests::HubRequests(HubMessageContext& context, HubRequestLedger& ledger)
    : context_(context), ledger_(ledger) {}

template <class Payload>
bool HubRequests::forThisConnection(wxThreadEvent& event, Payload* payload) {
    // Every connection's handler sees every request.
    event.Skip();
    // A payload that cannot be read counts as not naming this connection.
    return readPayload(event, payload) && payload->connectionId == context_.connectionId();
}

void HubRequests::bindTo(BusBindings& bindings) {
    bindings.bind(EVT_PERFORM_USE_DEVICE, &HubRequests::handlePerformUseDevice, this);
    bindings.bind(EVT_PERFORM_STOP_USING_DEVICE, &HubRequests::handlePerformStopUsingDevice, this);
    bindings.bind(EVT_PERFORM_USE_GROUP, &HubRequests::handlePerformUseGroup, this);
    bindings.bind(EVT_PERFORM_STOP_USING_GROUP, &HubRequests::handlePerformStopUsingGroup, this);
    bindings.bind(EVT_PERFORM_POWER_PORT, &HubRequests::handlePerformPowerPort, this);
    bindings.bind(EVT_REMOTE_EXEC_REQUEST, &HubRequests::handleRemoteExecRequest, this);
    bindings.bind(EVT_SET_ADMIN_PASSWORD, &HubRequests::handleSetAdminPassword, this);
    bindings.bind(EVT_PERFORM_IGNORE_DEVICE, &HubRequests::handlePerformIgnoreDevice, this);
    bindings.bind(EVT_SEND_DEVICE_PASSWORD, &HubRequests::handleSendDevicePassword, this);
}

void HubRequests::handlePerformUseDevice(wxThreadEvent& event) {
    QualifiedAddressPayload request;
    if (!forThisConnection(event, &request))
        return;
    ProtocolMsgPtr msg = makeDeviceBindMsg(request.address);
    if (!msg)
        return;
    ledger_.noteDeviceBind(request.address);
    context_.sendToHub(std::move(msg));
}

void HubRequests::handlePerformStopUsingDevice(wxThreadEvent& event) {
    QualifiedAddressPayload request;
    if (!forThisConnection(event, &request))
        return;
    // Local use ends first, even when the unbind message then cannot be built.
    context_.stopUsingDevice(request.address);
    if (ProtocolMsgPtr msg = makeDeviceUnbindMsg(request.address))
        context_.sendToHub(std::move(msg));
}

void HubRequests::handlePerformUseGroup(wxThreadEvent& event) {
    QualifiedGroupPayload request;
    // refuseGroup runs before building, so the builder's own null for large groups is not reached
    // from here.
    if (!forThisConnection(event, &request) || refuseGroup(request.group, request.connectionId))
        return;
    ProtocolMsgPtr msg = makeGroupBindMsg(request.group);
    if (!msg)
        return;
    // The cast keeps the number whole, because refuseGroup has let through only 0 to 255.
    ledger_.noteGroupBind(static_cast<uint8_t>(request.group));
    context_.sendToHub(std::move(msg));
}

void HubRequests::handlePerformStopUsingGroup(wxThreadEvent& event) {
    QualifiedGroupPayload request;
    if (!forThisConnection(event, &request) || refuseGroup(request.group, request.connectionId))
        return;
    if (ProtocolMsgPtr msg = makeGroupUnbindMsg(request.group))
        context_.sendToHub(std::move(msg));
}

void HubRequests::handlePerformPowerPort(wxThreadEvent& event) {
    PortPowerControlPayload request;
    if (!forThisConnection(event, &request))
        return;
    if (ProtocolMsgPtr msg = makePowerPortMsg(request.address, request.on))
        context_.sendToHub(std::move(msg));
}

void HubRequests::handleRemoteExecRequest(wxThreadEvent& event) {
    sendEncrypted(event, false);
}

void HubRequests::handleSetAdminPassword(wxThreadEvent& event) {
    sendEncrypted(event, true);
}

// Both administration requests share this path: adminPassword only picks the message type, and the
// block goes out unchanged.
void HubRequests::sendEncrypted(wxThreadEvent& event, bool adminPassword) {
    EncryptedRequest request;
    if (!forThisConnection(event, &request))
        return;
    ProtocolMsgPtr msg = adminPassword ? makeSetAdminPasswordMsg(request.data(), request.size())
                                       : makeRemoteExecMsg(request.data(), request.size());
    if (!msg) {
        // A message the link cannot carry would end the connection.
        // The hub's own script asks for it, as often as it likes.
        logHubLine(HubLineKind::AdminScript, hubLineSourceOf(context_.connectionInfo()),
                   wxLOG_Error,
                   wxString::Format("Administration request of %u bytes is too large for the "
                                    "hub; not sent",
                                    request.size()));
        return;
    }
    context_.sendToHub(std::move(msg));
}

void HubRequests::handlePerformIgnoreDevice(wxThreadEvent& event) {
    IgnoreDevicePayload request;
    if (!forThisConnection(event, &request))
        return;
    const HubConnectionInfo hub = context_.connectionInfo();
    // A hub older than 2.4.3 gets no request; for a 2.4.2 hub the user sees a box naming version
    // 2.4.2 instead.
    if (!hubSupportsIgnoreDevice(hub.serverMajor, hub.serverMinor, hub.serverRevision)) {
        const wxString text = wxString::Format(
            "Only supported with server version 2.4.3 or later.\n\nThis server is version %u.%u.%u",
            unsigned(hub.serverMajor), unsigned(hub.serverMinor), unsigned(hub.serverRevision));
        postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                    MessageBoxEvent(text, kErrorBoxStyle, hubLineSourceOf(hub)));
        return;
    }
    if (ProtocolMsgPtr msg = makeIgnoreDeviceMsg(request.idVendor, request.idProduct))
        context_.sendToHub(std::move(msg));
}

void HubRequests::handleSendDevicePassword(wxThreadEvent& event) {
    AddressConnIdStringPayload request;
    if (!forThisConnection(event, &request))
        return;
    ProtocolMsgPtr msg = makeDevicePasswordMsg(request.address, request.string);
    // Null means the MD5 digest failed or no message could be made; nothing is noted in the ledger
    // then.
    if (!msg) {
        wxLogError("Password for device %u on connection %u could not be digested; not sent",
                   request.address, unsigned(request.connectionId));
        return;
    }
    ledger_.notePasswordSent(request.address);
    context_.sendToHub(std::move(msg));
}
