/*
 * Turns the hub's acknowledgements into bus records. The four bind and unbind handlers first drop
 * a message whose payload is too short, through tooShort, and then read the signed result at
 * RESULT. Bind and password acks must also match an entry taken from the HubRequestLedger shared
 * with the request side. Hub bind results become the application's bind codes through bindError,
 * except the wait result, which posts a request to use the device or group later. Only a
 * successful device bind and a non-negative device unbind pass the message on to the client
 * driver: the bind after its record is posted, the unbind before.
 */
#include "hub/HubAcknowledgements.h"

#include <wx/log.h>

#include "core/Bus.h"
#include "core/UseRequests.h"
#include "core/records/BindAckEvent.h"
#include "core/records/GroupBindAckEvent.h"
#include "core/records/GroupUnbindAckEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/UnbindAckEvent.h"
#include "hub/HubLineSourceOf.h"
#include "hub/HubMessageContext.h"
#include "hub/HubRequestLedger.h"
#include "hub/LogHubRecordLine.h"

namespace {

// Payload lengths from which each acknowledgement is read.
constexpr uint32_t DEVICE_BIND_ACK_MIN_PAYLOAD = 65878;
// Each minimum is the payload length below which tooShort drops the message with an error line,
// before any field of it is read.
constexpr uint32_t GROUP_BIND_ACK_MIN_PAYLOAD = 7;
constexpr uint32_t DEVICE_UNBIND_ACK_MIN_PAYLOAD = 4;
constexpr uint32_t GROUP_UNBIND_ACK_MIN_PAYLOAD = 5;

// Offsets are positions in the message as msgI32 and msgU8 take them. The result is a signed
// 32-bit value at the same place in all four acknowledgements, while the group number sits at a
// different offset in bind and unbind acks.
constexpr size_t RESULT = 33;
constexpr size_t GROUP_BIND_ACK_GROUP = 39;
constexpr size_t GROUP_UNBIND_ACK_GROUP = 37;

// The hub's results, and the bind codes the application knows them by.
constexpr int32_t HUB_BOUND = 1;
// Negative hub results are failures, except -6. The callers handle -6 before bindError is reached,
// as a request to use the device or group once it is available.
constexpr int32_t HUB_FAILED = -1;
constexpr int32_t HUB_NOT_YET_AVAILABLE = -6;
constexpr int32_t HUB_PASSWORD_NEEDED = -7;
constexpr int32_t HUB_GROUP_NOT_OWNED = -8;
// Application codes run the other way round, with 0 for bound and positive numbers for errors, so
// hub 1 becomes 0 and hub -1 becomes 1.
constexpr int32_t BOUND = 0;
constexpr int32_t FAILED = 1;
constexpr int32_t NOT_AUTHORISED = 4;
constexpr int32_t PASSWORD_NEEDED = 6;
constexpr int32_t GROUP_NOT_OWNED = 7;

// Message-box style: OK with the error icon.

// A result the client does not know reads as "not authorised". Groups have
// no password and no owning group, so those two results mean nothing there.
int32_t bindError(int32_t result, bool device) {
    // For a device, hub -8 gives 7, while for a group the same -8 gives 4. Any unlisted value,
    // such as -3, 2 or a stray -6, also gives 4.
    switch (result) {
        case HUB_BOUND:
            return BOUND;
        case HUB_FAILED:
            return FAILED;
        case HUB_PASSWORD_NEEDED:
            return PASSWORD_NEEDED;
        case HUB_GROUP_NOT_OWNED:
            return device ? GROUP_NOT_OWNED : NOT_AUTHORISED;
        default:
            return NOT_AUTHORISED;
    }
}

// Returns true, after an error line for the connection's hub, when the payload is shorter than
// minimum; a payload exactly at minimum passes. For example, a device unbind ack with a 3-byte
// payload is dropped and one with 4 bytes is read.
bool tooShort(HubMessageContext& context, const ProtocolMsg* msg, uint32_t minimum,
              const char* what) {
    if (msgPayloadLength(msg) >= minimum)
        return false;
    logHubRecordLine(context, wxLOG_Error, what);
    return true;
}

}  // namespace

HubAcknowledgements::HubAcknowledgements(HubMessageContext& context, HubRequestLedger& ledger)
    : context_(context), ledger_(ledger) {}

void HubAcknowledgements::handleDeviceBindAck(ProtocolMsgPtr msg) {
    if (tooShort(context_, msg.get(), DEVICE_BIND_ACK_MIN_PAYLOAD, "Device bind ack bad length"))
        return;
    const uint32_t address = msgAddress(msg.get());
    const uint16_t connectionId = context_.connectionId();
    // The ledger is consulted before the result is read, so an ack that answers no recorded
    // request is dropped whatever its result, the wait case included.
    if (!ledger_.takeDeviceBind(address)) {
        logHubRecordLine(
            context_, wxLOG_Warning,
            wxString::Format("Device bind ack for device %u on connection %u answers no "
                             "request; dropped",
                             address, unsigned(connectionId)));
        return;
    }
    const int32_t result = msgI32(msg.get(), RESULT);
    // The hub cannot bind yet, so no bind ack is posted. Only a request is posted, qualified by
    // this connection's id, to use the device when it becomes available.
    if (result == HUB_NOT_YET_AVAILABLE) {
        postMessage(EVT_USE_DEVICE_WHEN_AVAILABLE, qualifiedAddress(address, connectionId));
        return;
    }
    BindAckEvent ack;
    ack.address = address;
    ack.connectionId = connectionId;
    ack.error = bindError(result, true);
    postMessage(EVT_DEVICE_BIND_ACK, ack);
    // The application hears of the bind before the driver attaches the device.
    if (result == HUB_BOUND)
        context_.forwardToClientDriver(std::move(msg));
}

void HubAcknowledgements::handleGroupBindAck(ProtocolMsgPtr msg) {
    if (tooShort(context_, msg.get(), GROUP_BIND_ACK_MIN_PAYLOAD, "Group bind ack bad length"))
        return;
    const uint8_t group = msgU8(msg.get(), GROUP_BIND_ACK_GROUP);
    const uint16_t connectionId = context_.connectionId();
    // As for devices, an unrequested group ack is dropped before its result is looked at. A group
    // bind, even a successful one, is never forwarded to the client driver.
    if (!ledger_.takeGroupBind(group)) {
        logHubRecordLine(context_, wxLOG_Warning,
                         wxString::Format("Group bind ack for group %u on connection %u answers no "
                                          "request; dropped",
                                          unsigned(group), unsigned(connectionId)));
        return;
    }
    const int32_t result = msgI32(msg.get(), RESULT);
    if (result == HUB_NOT_YET_AVAILABLE) {
        postMessage(EVT_USE_GROUP_WHEN_AVAILABLE, qualifiedGroup(group, connectionId));
        return;
    }
    GroupBindAckEvent ack;
    ack.group = group;
    ack.connectionId = connectionId;
    ack.error = bindError(result, false);
    postMessage(EVT_GROUP_BIND_ACK, ack);
}

void HubAcknowledgements::handleDeviceUnbindAck(ProtocolMsgPtr msg) {
    if (tooShort(context_, msg.get(), DEVICE_UNBIND_ACK_MIN_PAYLOAD,
                 "Device unbind ack bad length"))
        return;
    const int32_t result = msgI32(msg.get(), RESULT);
    // Unbind acks are not checked against the ledger. A negative result only shows a coalescable
    // error box naming this hub: no unbind record is posted and nothing goes to the driver. A
    // result of 0 or more travels on as the unbind reason.
    if (result < 0) {
        postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                    MessageBoxEvent("There was an error unsharing this device", kErrorBoxStyle,
                                    hubLineSourceOf(context_.connectionInfo())));
        return;
    }
    UnbindAckEvent ack;
    ack.address = msgAddress(msg.get());
    ack.connectionId = context_.connectionId();
    ack.reason = result;
    // The driver detaches the device before the application hears of it;
    // the values above are read first, the message is the driver's now.
    context_.forwardToClientDriver(std::move(msg));
    postMessage(EVT_DEVICE_UNBIND_ACK, ack);
}

void HubAcknowledgements::handleGroupUnbindAck(ProtocolMsgPtr msg) {
    if (tooShort(context_, msg.get(), GROUP_UNBIND_ACK_MIN_PAYLOAD, "Group unbind ack bad length"))
        return;
    const int32_t result = msgI32(msg.get(), RESULT);
    // Same as the device case, except that nothing is ever forwarded to the client driver.
    if (result < 0) {
        postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                    MessageBoxEvent("There was an error unsharing this group", kErrorBoxStyle,
                                    hubLineSourceOf(context_.connectionInfo())));
        return;
    }
    GroupUnbindAckEvent ack;
    ack.group = msgU8(msg.get(), GROUP_UNBIND_ACK_GROUP);
    ack.connectionId = context_.connectionId();
    ack.reason = result;
    postMessage(EVT_GROUP_UNBIND_ACK, ack);
}

void HubAcknowledgements::handleDevicePasswordAck(ProtocolMsgPtr msg) {
    const uint32_t address = msgAddress(msg.get());
    const uint16_t connectionId = context_.connectionId();
    // Unlike the binds, a password ack's result is never read. An entry in the ledger for this
    // address is enough to post EVT_USE_DEVICE, and without one the ack is dropped with a warning.
    if (!ledger_.takePasswordSent(address)) {
        logHubRecordLine(context_, wxLOG_Warning,
                         wxString::Format("Device password ack for device %u on connection %u "
                                          "answers no request; dropped",
                                          address, unsigned(connectionId)));
        return;
    }
    // The password was accepted: the use of the device starts again.
    postMessage(EVT_USE_DEVICE, qualifiedAddress(address, connectionId));
}
