/*
 * Handles the hub's acknowledgements of device and group uses and releases. A successful device
 * use updates the automatic-use, password and retry bookkeeping. A failed one ends the asked use
 * unless a password is awaited, may retry, may switch off the auto-use settings that covered it,
 * and then reports by error code. Group acknowledgements retry or report in the same way. Unbind
 * acknowledgements log a kick-off, run the after-unbind hook for asked devices, and remember
 * kicked-off groups so that auto-use waits before taking them back. Model reads happen under
 * HubModel's lock; hooks run after it is released.
 */
#include "core/BindAcks.h"

#include <wx/log.h>

#include "core/Application.h"
#include "core/AutoUseRules.h"
#include "core/BindRetries.h"
#include "core/Bus.h"
#include "core/ClientHooks.h"
#include "core/ControlCharacters.h"
#include "core/DevicePasswords.h"
#include "core/HubModel.h"
#include "core/Language.h"
#include "core/LogHubLine.h"
#include "core/QualifiedHubName.h"
#include "core/UserMessages.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/records/BindAckEvent.h"
#include "core/records/GroupBindAckEvent.h"
#include "core/records/GroupUnbindAckEvent.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "core/records/UnbindAckEvent.h"

namespace {

// Any code not named here still ends the device use and switches off covering settings, but shows
// no message.
constexpr int kHubFailed = 1;
constexpr int kNotAuthorised = 4;
constexpr int kPasswordNeeded = DevicePasswords::kPasswordNeeded;
constexpr int kGroupNotOwned = 7;

// Another client took the device or group away.
constexpr int kKickedOff = 2;

wxString errorUsing(const char* key) {
    // The language string's placeholder is filled with an empty text.
    return wxString::Format(getLanguageString(key), "");
}

// Switches one auto-use setting off; a hub without a name has no keys of its
// own, so there is nothing to write for it.
void switchOff(Application& app, const wxString& key) {
    if (!key.empty())
        app.configWriteString(key, "0");
}

}  // namespace

BindAcks::BindAcks(Application& app, HubModel& model, ClientHooks& hooks,
                   DevicePasswords& passwords, BindRetries& retries)
    : app_(app), model_(model), hooks_(hooks), passwords_(passwords), retries_(retries) {}

void BindAcks::bindEvents(BusBindings& bindings) {
    bindings.bind(EVT_GROUP_BIND_ACK, &BindAcks::handleGroupBindAck, this);
    bindings.bind(EVT_GROUP_UNBIND_ACK, &BindAcks::handleGroupUnbindAck, this);
    bindings.bind(EVT_DEVICE_BIND_ACK, &BindAcks::handleDeviceBindAck, this);
    bindings.bind(EVT_DEVICE_UNBIND_ACK, &BindAcks::handleDeviceUnbindAck, this);
}

void BindAcks::handleDeviceBindAck(wxThreadEvent& event) {
    BindAckEvent ack;
    if (!readPayload(event, &ack))
        return;
    if (ack.error == 0)
        handleBindAckSucceeded(ack);
    else
        handleBindAckFailed(ack);
}

void BindAcks::handleBindAckSucceeded(const BindAckEvent& ack) {
    // Address 0 names no device, so nothing is tracked for it.
    if (ack.address == 0)
        return;
    // The after-bind hook waits for the client driver to attach the device.
    HubModel::Lock held = model_.lock();
    model_.dropAutomaticUse(ack.address, ack.connectionId);
    // bindAnswered hears every answer, success included, before retries and the success itself are
    // recorded.
    passwords_.bindAnswered(ack.address, ack.connectionId, ack.error);
    retries_.deviceBound(ack.address, ack.connectionId);
    passwords_.bindSucceeded(ack.address, ack.connectionId);
}

void BindAcks::handleBindAckFailed(const BindAckEvent& ack) {
    if (ack.address == 0) {
        // A failure without a device address matches no record, so only the general message is
        // shown.
        postErrorMessage(errorUsing("ERROR_USING_DEVICE"));
        return;
    }
    // A password request right after the use a sent password allowed is the
    // hub's refusal of that password, which has been told: nobody is asked
    // again until the device is used again.
    const bool passwordRefused = passwords_.bindAnswered(ack.address, ack.connectionId, ack.error);
    // Read before the automatic-use mark may be dropped below, because the password prompt needs
    // it.
    const bool automatic = model_.isAutomaticUse(ack.address, ack.connectionId);
    // The use goes on only while the hub waits for the device's password;
    // a retry asks again.
    if (ack.error != kPasswordNeeded || passwordRefused)
        model_.askedUses().takeDevice(ack.address, ack.connectionId);
    if (ack.error != kPasswordNeeded || passwordRefused)
        model_.dropAutomaticUse(ack.address, ack.connectionId);
    AutoUseCoverage coverage;
    wxString host;
    wxString product;
    {
        HubModel::Lock held = model_.lock();
        ConnectionState* state = model_.findConnection(ack.connectionId);
        const DeviceEvent* device = state ? state->findDevice(ack.address) : nullptr;
        if (device && state->connection) {
            const wxString hub = qualifyHubName(app_, *state->connection);
            coverage = AutoUseRules::readCoverage(app_, hub, device->group);
            host = state->connection->host;
            product = device->product;
            // Settings are touched only when auto-use covered this device's group; a failure of an
            // explicit use changes no setting.
            if (coverage.covered()) {
                // A hub failure is retried first; when retryDevice takes it, nothing is reported
                // or switched off.
                if (ack.error == kHubFailed && retries_.retryDevice(ack.address, ack.connectionId))
                    return;
                // A password request with a saved password still to send leaves the settings on,
                // since that password is sent below.
                const bool savedPasswordToSend =
                    ack.error == kPasswordNeeded &&
                    !passwords_.getUnsentPresavedPassword(ack.address, ack.connectionId).empty();
                if (ack.error != kHubFailed && !savedPasswordToSend) {
                    // Not-authorised switches off only the group's key, leaving the all and hub
                    // keys on; any other error switches off all three keys.
                    if (ack.error != kNotAuthorised) {
                        switchOff(app_, AutoUseRules::allKey());
                        switchOff(app_, AutoUseRules::hubKey(hub));
                    }
                    switchOff(app_, AutoUseRules::groupKey(hub, device->group));
                }
            }
        }
    }
    switch (ack.error) {
        case kHubFailed:
            postErrorMessage(errorUsing("ERROR_USING_DEVICE"));
            break;
        case kNotAuthorised:
            // Under hub-wide or all auto-use, a refusal is only logged on the hub's line and not
            // posted as an error message.
            if (coverage.hubOrAll())
                logHubLine(HubLineKind::Use, model_.lineSource(ack.connectionId), wxLOG_Message,
                           wxString::Format(getLanguageString("UNAUTHORIZED_AUTO_USE_HUB_DEVICE"),
                                            replaceControlCharacters(host),
                                            replaceControlCharacters(product)));
            else
                postErrorMessage(getLanguageString("NOT_AUTHORIZED"));
            break;
        case kPasswordNeeded:
            // A refused password asks nobody again. The automatic flag is passed only when no
            // setting covers the group, so a use the model made by itself is not prompted, while
            // an auto-use one is.
            if (!passwordRefused)
                askForDevicePassword(ack.address, ack.connectionId,
                                     automatic && !coverage.covered());
            break;
        case kGroupNotOwned:
            postErrorMessage(getLanguageString("GROUP_NOT_OWNED"));
            break;
        default:
            break;
    }
}

// A saved password goes to the hub whoever asked for the use; the user is
// asked only for a use of the user's own (or of auto-use, which the user
// switched on), never for one the model made by itself.
void BindAcks::askForDevicePassword(uint32_t address, uint16_t connectionId, bool automatic) {
    // Once noteSavedPasswordSent marks the password, it is no longer returned here, so a later
    // request asks the user or logs instead of sending it again.
    const wxString saved = passwords_.getUnsentPresavedPassword(address, connectionId);
    if (saved.empty()) {
        // Having no password to send ends the automatic-use mark in both branches.
        model_.dropAutomaticUse(address, connectionId);
        if (automatic) {
            logHubLine(HubLineKind::Use, model_.lineSource(connectionId), wxLOG_Message,
                       wxString::Format("Device %u on connection %u needs a password; it is "
                                        "asked for when the device is used",
                                        address, unsigned(connectionId)));
            return;
        }
        RequestDevicePasswordPayload request;
        request.address = address;
        request.connectionId = connectionId;
        postMessage(EVT_REQUEST_DEVICE_PASSWORD, request);
        return;
    }
    AddressConnIdStringPayload send;
    send.address = address;
    send.connectionId = connectionId;
    send.string = saved;
    postMessage(EVT_SEND_DEVICE_PASSWORD, send);
    // Marked after posting, so the same saved password is not sent twice for one use.
    passwords_.noteSavedPasswordSent(address, connectionId);
    logHubLine(HubLineKind::Use, model_.lineSource(connectionId), wxLOG_Message,
               wxString::Format("Sending presaved password for device %u on connection %u", address,
                                unsigned(connectionId)));
}

void BindAcks::handleGroupBindAck(wxThreadEvent& event) {
    GroupBindAckEvent ack;
    if (!readPayload(event, &ack))
        return;
    if (ack.error != 0) {
        handleGroupBindAckFailed(ack);
        return;
    }
    // Success ends retry counting for the group before the model uses the group's devices.
    retries_.groupBound(ack.group, ack.connectionId);
    model_.useDevicesOfGroup(ack);
}

void BindAcks::handleGroupBindAckFailed(const GroupBindAckEvent& ack) {
    // A retry asks again.
    model_.askedUses().takeGroup(ack.group, ack.connectionId);
    AutoUseCoverage coverage;
    wxString serverName;
    {
        HubModel::Lock held = model_.lock();
        ConnectionState* state = model_.findConnection(ack.connectionId);
        // The server name is kept even when the group is unknown, for the not-authorised line
        // below.
        if (state && state->connection)
            serverName = state->connection->serverName;
        const GroupEvent* group = state ? state->findGroup(ack.group) : nullptr;
        if (group && state->connection) {
            coverage = AutoUseRules::readCoverage(app_, qualifyHubName(app_, *state->connection),
                                                  group->group);
            if (coverage.covered()) {
                if (ack.error == kHubFailed && retries_.retryGroup(ack.group, ack.connectionId))
                    return;
                // Only a covered group, that is an auto-use failure, gets this line.
                logHubLine(HubLineKind::Use, hubLineSourceOf(*state->connection), wxLOG_Message,
                           wxString::Format("Group %d bind failed with error %d", int(ack.group),
                                            int(ack.error)));
            }
        }
    }
    // Any other error, including kGroupNotOwned, shows nothing for a group.
    if (ack.error == kHubFailed) {
        postErrorMessage(errorUsing("ERROR_USING_GROUP"));
    } else if (ack.error == kNotAuthorised) {
        if (coverage.hubOrAll())
            logHubLine(HubLineKind::Use, model_.lineSource(ack.connectionId), wxLOG_Message,
                       wxString::Format(getLanguageString("UNAUTHORIZED_AUTO_USE_HUB_GROUP"),
                                        replaceControlCharacters(serverName), int(ack.group)));
        else
            postErrorMessage(getLanguageString("NOT_AUTHORIZED_GROUP"));
    }
}

void BindAcks::handleDeviceUnbindAck(wxThreadEvent& event) {
    UnbindAckEvent ack;
    if (readPayload(event, &ack))
        handleUnbindAck(ack);
}

void BindAcks::handleUnbindAck(const UnbindAckEvent& ack) {
    // Only a device this client asked to use has its release, or its taking
    // by another client, run the user's hook and named in the log; a hub can
    // send such acknowledgements for any device, without end.
    const bool asked = model_.askedUses().takeDevice(ack.address, ack.connectionId);
    std::optional<HookCommand> hook;
    {
        HubModel::Lock held = model_.lock();
        ConnectionState* state = model_.findConnection(ack.connectionId);
        const DeviceEvent* device = state ? state->findDevice(ack.address) : nullptr;
        // An acknowledgement for a device or connection the model does not hold ends here, after
        // the asked use was already taken.
        if (!device || !state->connection)
            return;
        // A kick-off is named when the device was asked for, or when the records show this client
        // holding it.
        if (ack.reason == kKickedOff && (asked || isHeldByThisClient(*device))) {
            HubLineSource from = hubLineSourceOf(*state->connection);
            from.item = ack.address;
            // Named once an hour for each device this client used; for any
            // other, whatever the hub's records say, a repeat.
            logHubLine(asked ? HubLineKind::KickedOff : HubLineKind::Record, from, wxLOG_Message,
                       wxString::Format("You were just kicked off '%s'",
                                        replaceControlCharacters(device->product)));
        }
        // The hook is found under the lock, kept in the optional, and run after the lock is
        // released.
        if (asked)
            hook = hooks_.findHook(HookFamily::AfterUnbind, *device, *state->connection);
    }
    if (hook)
        hooks_.executeClientHook(*hook, [] {});
}

void BindAcks::handleGroupUnbindAck(wxThreadEvent& event) {
    GroupUnbindAckEvent ack;
    if (readPayload(event, &ack))
        handleGroupUnbindAck(ack);
}

void BindAcks::handleGroupUnbindAck(const GroupUnbindAckEvent& ack) {
    // The asked group use is cleared for every reason, before the kick-off check.
    const bool asked = model_.askedUses().takeGroup(ack.group, ack.connectionId);
    if (ack.reason != kKickedOff)
        return;
    HubModel::Lock held = model_.lock();
    const GroupEvent* group = model_.findGroup(ack.group, ack.connectionId);
    // heldHere comes from the model's record alone, whether or not this client asked for the
    // group.
    const bool heldHere = group && isHeldByThisClient(*group);
    if (!group || !(asked || heldHere))
        return;
    HubLineSource from = model_.lineSource(ack.connectionId);
    from.item = HubLineSource::kGroupItem | ack.group;
    // Named once an hour for each group this client used; a repeat else.
    logHubLine(asked ? HubLineKind::KickedOff : HubLineKind::Record, from, wxLOG_Message,
               wxString::Format("You were just kicked off group %d", int(ack.group)));
    // Only a group the records show held here is noted, so decideFreeGroup waits
    // kKickedOffDelaySeconds before taking it back.
    if (heldHere)
        model_.addKickedOffGroup(ack.group, ack.connectionId);
}
