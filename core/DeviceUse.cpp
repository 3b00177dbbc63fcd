/*
 * Turns bus requests about devices, groups and ports into EVT_PERFORM_ messages for the hub
 * connection. To use or release a device, the handler looks it up under the model lock and picks a
 * hook command while holding it. It then lets the lock go, and the hook's completion callback
 * posts the perform message; with no hook the message is posted at once. A device use asked for
 * here is first noted in the model's asked-use list, so handleDeviceAttached can match a later
 * attach report to it. Group requests and power cycling post without hooks, and ignoring a device
 * waits for a yes from the user.
 */
#include "core/DeviceUse.h"

#include <wx/defs.h>
#include <wx/log.h>

#include <optional>

#include "core/Bus.h"
#include "core/ClientDriverSlot.h"
#include "core/ClientHooks.h"
#include "core/DelayScheduler.h"
#include "core/HubModel.h"
#include "core/Language.h"
#include "core/LogHubLine.h"
#include "core/ModelSeams.h"
#include "core/UseRequests.h"
#include "core/UserPrompter.h"
#include "core/payloads/IgnoreDevicePayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/PortPowerControlPayload.h"
#include "core/records/RecordStates.h"

namespace {

// The question icon of a toolkit message box.

// Requests to the hub carry the low 8 bits of a group number.
QualifiedGroupPayload groupPayload(uint32_t group, uint16_t connectionId) {
    // For example, group 300 is sent as 44 (300 minus 256).
    return qualifiedGroup(group & 0xff, connectionId);
}

// `on` is 0 to switch the port off and 1 to switch it on again, as handlePowerCyclePort uses it.
void postPowerPort(uint32_t port, uint16_t connectionId, uint8_t on) {
    PortPowerControlPayload power;
    power.address = port;
    power.connectionId = connectionId;
    power.on = on;
    postMessage(EVT_PERFORM_POWER_PORT, power);
}

}  // namespace

DeviceUse::DeviceUse(HubModel& model, ClientHooks& hooks, DelayScheduler& delays, ModelSeams& seams)
    : model_(model), hooks_(hooks), delays_(delays), seams_(seams) {}

// handleDeviceAttached is not bound here: the client driver's attach report reaches it by a direct
// call on the main thread.
void DeviceUse::bindEvents(BusBindings& bindings) {
    bindings.bind(EVT_USE_DEVICE, &DeviceUse::handleUseDevice, this);
    bindings.bind(EVT_USE_GROUP, &DeviceUse::handleUseGroup, this);
    bindings.bind(EVT_STOP_USING_DEVICE, &DeviceUse::handleStopUsingDevice, this);
    bindings.bind(EVT_STOP_USING_GROUP, &DeviceUse::handleStopUsingGroup, this);
    bindings.bind(EVT_USE_GROUP_WHEN_AVAILABLE, &DeviceUse::handleUseGroupWhenAvailable, this);
    bindings.bind(EVT_USE_DEVICE_WHEN_AVAILABLE, &DeviceUse::handleUseDeviceWhenAvailable, this);
    bindings.bind(EVT_IGNORE_DEVICE, &DeviceUse::handleIgnoreDevice, this);
    bindings.bind(EVT_STOP_USING_ALL_GROUPS, &DeviceUse::handleStopUsingAllGroups, this);
    bindings.bind(EVT_POWER_CYCLE_PORT, &DeviceUse::handlePowerCyclePort, this);
}

void DeviceUse::handleUseDevice(wxThreadEvent& event) {
    QualifiedAddressPayload request;
    if (!readPayload(event, &request))
        return;
    // With no driver seam, or a driver that cannot be brought up, nothing is noted or posted: a
    // bind the kernel cannot attach is not asked of the hub.
    if (!seams_.driver || !seams_.driver->ensureClientDriver()) {
        // A hub's records can ask for uses (a group's devices): a line of
        // its uses.
        logHubLine(HubLineKind::Use, model_.lineSource(request.connectionId), wxLOG_Warning,
                   wxString::Format("Use of device %u on connection %u abandoned: the client "
                                    "driver is not available",
                                    request.address, unsigned(request.connectionId)));
        return;
    }
    // The asked use is noted before the request is posted, so the attach that follows a successful
    // bind finds it in takeAttach.
    model_.askedUses().deviceAsked(request.address, request.connectionId);
    std::optional<HookCommand> hook;
    {
        // The lock covers only the lookup and the hook choice; the hook command itself runs after
        // the lock is released.
        HubModel::Lock held = model_.lock();
        ConnectionState* state = model_.findConnection(request.connectionId);
        const DeviceEvent* device = state ? state->findDevice(request.address) : nullptr;
        // An unknown device or a connection without its connection object gets no hook, but the
        // use is still posted.
        if (device && state->connection)
            hook = hooks_.findHook(HookFamily::BeforeBind, *device, *state->connection);
    }
    // Whether the device is free is the hub's to decide.
    const QualifiedAddressPayload perform = qualifiedAddress(request.address, request.connectionId);
    if (!hook) {
        postMessage(EVT_PERFORM_USE_DEVICE, perform);
        return;
    }
    // `perform` is captured by value because the callback runs only when the command has ended,
    // after this handler has returned.
    hooks_.executeClientHook(*hook, [perform] { postMessage(EVT_PERFORM_USE_DEVICE, perform); });
}

void DeviceUse::handleStopUsingDevice(wxThreadEvent& event) {
    QualifiedAddressPayload request;
    if (!readPayload(event, &request))
        return;
    std::optional<HookCommand> hook;
    {
        HubModel::Lock held = model_.lock();
        ConnectionState* state = model_.findConnection(request.connectionId);
        const DeviceEvent* device = state ? state->findDevice(request.address) : nullptr;
        const bool heldByUs = device && isHeldByThisClient(*device);
        // A device missing from the model counts as not held here, so its release is posted only
        // when any holder may be released.
        if (!heldByUs && !seams_.mayReleaseAnyHolder())
            return;
        if (device && state->connection)
            hook = hooks_.findHook(HookFamily::BeforeUnbind, *device, *state->connection);
    }
    const QualifiedAddressPayload perform = qualifiedAddress(request.address, request.connectionId);
    if (!hook) {
        postMessage(EVT_PERFORM_STOP_USING_DEVICE, perform);
        return;
    }
    hooks_.executeClientHook(*hook,
                             [perform] { postMessage(EVT_PERFORM_STOP_USING_DEVICE, perform); });
}

void DeviceUse::handleDeviceAttached(uint32_t address, uint16_t connectionId) {
    // A hub can bind a device nobody here asked for, again and again: only
    // this client's own use runs the hook, once.
    if (!model_.askedUses().takeAttach(address, connectionId))
        return;
    std::optional<HookCommand> hook;
    {
        HubModel::Lock held = model_.lock();
        ConnectionState* state = model_.findConnection(connectionId);
        const DeviceEvent* device = state ? state->findDevice(address) : nullptr;
        if (device && state->connection)
            hook = hooks_.findHook(HookFamily::AfterBind, *device, *state->connection);
    }
    // The after-bind hook has nothing to post when it ends, hence the empty callback.
    if (hook)
        hooks_.executeClientHook(*hook, [] {});
}

void DeviceUse::handleUseGroup(wxThreadEvent& event) {
    QualifiedGroupPayload request;
    if (!readPayload(event, &request))
        return;
    // The group is noted under the same 8-bit number the hub is sent, so the records match.
    model_.askedUses().groupAsked(request.group & 0xff, request.connectionId);
    postMessage(EVT_PERFORM_USE_GROUP, groupPayload(request.group, request.connectionId));
}

void DeviceUse::handleStopUsingGroup(wxThreadEvent& event) {
    QualifiedGroupPayload request;
    if (!readPayload(event, &request))
        return;
    // The lock stays held while the message is posted, and the model is looked up with the full
    // group number before groupPayload masks it.
    HubModel::Lock held = model_.lock();
    const GroupEvent* group = model_.findGroup(request.group, request.connectionId);
    if ((group && isHeldByThisClient(*group)) || seams_.mayReleaseAnyHolder())
        postMessage(EVT_PERFORM_STOP_USING_GROUP,
                    groupPayload(request.group, request.connectionId));
}

// Only groups in the InUse state and held by this client are released; groups held by others are
// left alone even when any holder may be released.
void DeviceUse::handleStopUsingAllGroups(wxThreadEvent&) {
    HubModel::Lock held = model_.lock();
    for (const auto& [id, state] : model_.connections()) {
        if (!state->connection)
            continue;
        // The connection's own id goes into each payload, and a connection state with no
        // connection object is skipped.
        for (const GroupEvent& group : state->groups) {
            if (group.state == ItemState::InUse && isHeldByThisClient(group))
                postMessage(EVT_PERFORM_STOP_USING_GROUP,
                            groupPayload(group.group, state->connection->connectionId));
        }
    }
}

void DeviceUse::handleUseDeviceWhenAvailable(wxThreadEvent& event) {
    QualifiedAddressPayload request;
    // Nothing is posted now: the model keeps the device and acts on it when it becomes available.
    if (readPayload(event, &request))
        model_.addDeviceToUseWhenAvailable(request.address, request.connectionId);
}

void DeviceUse::handleUseGroupWhenAvailable(wxThreadEvent& event) {
    QualifiedGroupPayload request;
    if (readPayload(event, &request))
        model_.addGroupToUseWhenAvailable(request.group, request.connectionId);
}

void DeviceUse::handlePowerCyclePort(wxThreadEvent& event) {
    QualifiedAddressPayload request;
    if (!readPayload(event, &request))
        return;
    const uint32_t port = request.address;
    const uint16_t connectionId = request.connectionId;
    postPowerPort(port, connectionId, 0);
    // The port is switched off at once and back on kPowerCycleSeconds (1 s) later by the
    // scheduler; port and connection are captured by value for that later call.
    delays_.schedule(kPowerCycleSeconds,
                     [port, connectionId] { postPowerPort(port, connectionId, 1); });
}

void DeviceUse::handleIgnoreDevice(wxThreadEvent& event) {
    IgnoreDevicePayload request;
    if (!readPayload(event, &request))
        return;
    const wxString question =
        wxString::Format(getLanguageString("IGNORE_DEVICE_QUESTION"), unsigned(request.idVendor),
                         unsigned(request.idProduct));
    // Only a yes posts the request, and the payload goes on unchanged; any other answer drops it.
    if (seams_.prompter->askQuestion(question, kQuestionBoxStyle) == wxYES)
        postMessage(EVT_PERFORM_IGNORE_DEVICE, request);
}
