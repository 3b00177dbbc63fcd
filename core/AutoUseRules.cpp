/*
 * Decides and performs auto-use of groups. Coverage is read from three configuration keys per
 * group. A covered free group is used at once by posting EVT_USE_GROUP, or later through the
 * DelayScheduler, whose callback checks coverage again before posting. The set methods write a
 * flag outright, and the toggle handlers flip one through ConfigTransactions. In both cases a
 * result of "1" walks the model's connections and uses every group that is not in use. Walks of
 * the model happen under HubModel's lock.
 */
#include "core/AutoUseRules.h"

#include <wx/log.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKey.h"
#include "core/ConfigKeys.h"
#include "core/ConfigTransactions.h"
#include "core/DelayScheduler.h"
#include "core/HubModel.h"
#include "core/LogHubLine.h"
#include "core/QualifiedHubName.h"
#include "core/UseRequests.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/payloads/ToggleAutoUseGroupPayload.h"
#include "core/payloads/ToggleAutoUsePayload.h"
#include "core/records/ClearAutoUsePayload.h"
#include "core/records/RecordStates.h"

namespace {
// The qualified hub name that a toggle request names.
template <class Request>
wxString requestedHubName(const Application& app, const Request& request) {
    // Callers treat an empty result as a hub without keys of its own and change nothing for it.
    return qualifyHubName(app.qualifyByName, app.qualifyByInterface, request.serverName,
                          request.serverSerial, request.serverInterfaceName);
}

void postUseGroup(uint32_t group, uint16_t connectionId) {
    // Only the low eight bits of the group go into the request: group 0x105 is posted as group 5.
    postMessage(EVT_USE_GROUP, qualifiedGroup(group & 0xff, connectionId));
}
}  // namespace

AutoUseRules::AutoUseRules(Application& app, ConfigTransactions& transactions, HubModel& model,
                           DelayScheduler& delays)
    : app_(app), transactions_(transactions), model_(model), delays_(delays) {}

void AutoUseRules::bindEvents(BusBindings& bindings) {
    bindings.bind(EVT_TOGGLE_AUTO_USE_GROUP, &AutoUseRules::handleToggleAutoUseGroup, this);
    bindings.bind(EVT_TOGGLE_AUTO_USE_HUB, &AutoUseRules::handleToggleAutoUseHub, this);
    bindings.bind(EVT_TOGGLE_AUTO_USE_ALL, &AutoUseRules::handleToggleAutoUseAll, this);
    bindings.bind(EVT_TOGGLE_AUTO_USE_GROUP_BY_ADDRESS,
                  &AutoUseRules::handleToggleAutoUseGroupByAddress, this);
    bindings.bind(EVT_TOGGLE_AUTO_USE_HUB_BY_NAME, &AutoUseRules::handleToggleAutoUseHubByName,
                  this);
    bindings.bind(EVT_CLEAR_AUTO_USE, &AutoUseRules::handleClearAutoUse, this);
}

wxString AutoUseRules::hubKey(const wxString& qualifiedHubName) {
    // Without a name there is no key, so readCoverage skips the hub and group reads.
    if (qualifiedHubName.empty())
        return wxString();
    return "/AutoShare/" + configKeyComponent(qualifiedHubName);
}

wxString AutoUseRules::groupKey(const wxString& qualifiedHubName, unsigned group) {
    if (qualifiedHubName.empty())
        return wxString();
    // Group 3 of a hub whose key component is H gives "/AutoConnect/H.3".
    return wxString::Format("/AutoConnect/%s.%u", configKeyComponent(qualifiedHubName), group);
}

AutoUseCoverage AutoUseRules::readCoverage(Application& app, const wxString& qualifiedHubName,
                                           unsigned group) {
    AutoUseCoverage coverage;
    // The all key is read even when the hub has no name, so "/AutoShare/All" still covers that
    // hub's groups.
    app.configReadString(allKey(), &coverage.all);
    const wxString hub = hubKey(qualifiedHubName);
    if (!hub.empty()) {
        app.configReadString(hub, &coverage.hub);
        app.configReadString(groupKey(qualifiedHubName, group), &coverage.group);
    }
    return coverage;
}

int AutoUseRules::readDelaySeconds(Application& app, const wxString& key,
                                   const wxString& defaultValue) {
    wxString text;
    app.configReadString(key, &text, defaultValue);
    // strtol takes the leading decimal digits, so "15s" gives 15. The clamp then raises negatives
    // to 0 and caps huge values at INT_MAX, so narrowing to int cannot wrap.
    const long value = std::strtol(text.utf8_string().c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, 0, INT_MAX));
}

bool AutoUseRules::coversGroup(uint32_t group, uint16_t connectionId) {
    HubModel::Lock held = model_.lock();
    ConnectionState* state = model_.findConnection(connectionId);
    // A connection gone from the model, or one without its connection record, is never covered, so
    // a delayed use for it is dropped.
    if (!state || !state->connection)
        return false;
    return readCoverage(app_, qualifyHubName(app_, *state->connection), group).covered();
}

// Order of cases: a configured delay applies to every covered group. With no delay, a group this
// client was kicked off waits kKickedOffDelaySeconds; any other group is used at once. For
// example, with delay 0 a kicked-off group is used after 3 s, if it is still covered then.
bool AutoUseRules::decideFreeGroup(const GroupEvent& group, const ConnectionEvent& connection) {
    if (!readCoverage(app_, qualifyHubName(app_, connection), group.group).covered())
        return false;
    const int delay =
        readDelaySeconds(app_, config::kAutoUseDelaySec.key, config::kAutoUseDelaySec.fallback);
    if (delay != 0)
        useGroupAfterDelay(group.group, group.connectionId, delay);
    else if (model_.takeKickedOffGroup(group.group, group.connectionId))
        useGroupAfterDelay(group.group, group.connectionId, kKickedOffDelaySeconds);
    else
        postUseGroup(group.group, group.connectionId);
    // True even when the use is delayed: the group was covered and has been handled here.
    return true;
}

void AutoUseRules::useGroupNowOrLater(uint32_t group, uint16_t connectionId) {
    const int delay =
        readDelaySeconds(app_, config::kAutoUseDelaySec.key, config::kAutoUseDelaySec.fallback);
    if (delay != 0)
        useGroupAfterDelay(group, connectionId, delay);
    else
        postUseGroup(group, connectionId);
}

void AutoUseRules::useGroupAfterDelay(uint32_t group, uint16_t connectionId, int seconds) {
    // The callback keeps only ids and this, not model records, so it looks the connection up again
    // when it fires; the settings or the connection may have changed by then.
    delays_.schedule(seconds, [this, group, connectionId] {
        if (coversGroup(group, connectionId))
            postUseGroup(group, connectionId);
        else
            logHubLine(HubLineKind::Use, model_.lineSource(connectionId), wxLOG_Message,
                       wxString::Format("Delayed use of group %u on connection %u dropped: "
                                        "auto-use no longer covers it",
                                        group, unsigned(connectionId)));
    });
}

void AutoUseRules::useFreeGroups(const ConnectionState& state) {
    for (const GroupEvent& group : state.groups) {
        // Groups already in use are left alone; each other group goes through the configured
        // delay.
        if (group.state != ItemState::InUse)
            useGroupNowOrLater(group.group, group.connectionId);
    }
}

void AutoUseRules::setAll(bool on) {
    // Writing "0" only stores the flag; groups already taken stay in use.
    app_.configWriteString(allKey(), on ? "1" : "0");
    if (!on)
        return;
    HubModel::Lock held = model_.lock();
    // Every connection in the model, of any hub, has its free groups used.
    for (const auto& [id, state] : model_.connections())
        useFreeGroups(*state);
}

void AutoUseRules::setHub(uint16_t connectionId, bool on) {
    HubModel::Lock held = model_.lock();
    ConnectionState* target = model_.findConnection(connectionId);
    if (!target || !target->connection)
        return;
    const wxString name = qualifyHubName(app_, *target->connection);
    // A hub without a qualified name has no hub key, so nothing is written.
    if (name.empty())
        return;
    app_.configWriteString(hubKey(name), on ? "1" : "0");
    if (!on)
        return;
    // Connections whose hub has the same qualified name share the key, so their free groups are
    // used as well.
    for (const auto& [id, state] : model_.connections()) {
        if (state->connection && qualifyHubName(app_, *state->connection) == name)
            useFreeGroups(*state);
    }
}

void AutoUseRules::setGroup(uint32_t group, uint16_t connectionId, bool on) {
    HubModel::Lock held = model_.lock();
    ConnectionState* state = model_.findConnection(connectionId);
    if (!state || !state->connection)
        return;
    const wxString name = qualifyHubName(app_, *state->connection);
    if (name.empty())
        return;
    app_.configWriteString(groupKey(name, group), on ? "1" : "0");
    const GroupEvent* record = state->findGroup(group);
    // Without a record of the group, only the setting is stored.
    if (on && record && record->state != ItemState::InUse)
        useGroupNowOrLater(group, connectionId);
}

void AutoUseRules::handleToggleAutoUseAll(wxThreadEvent&) {
    // Only a flip to "1" goes on to use groups; a flip to off leaves current uses alone.
    if (transactions_.toggleConfigFlag(allKey()) != "1")
        return;
    HubModel::Lock held = model_.lock();
    for (const auto& [id, state] : model_.connections())
        useFreeGroups(*state);
}

void AutoUseRules::handleToggleAutoUseHub(wxThreadEvent& event) {
    ToggleAutoUsePayload request;
    if (!readPayload(event, &request))
        return;
    const wxString name = requestedHubName(app_, request);
    if (name.empty())
        return;
    if (transactions_.toggleConfigFlag(hubKey(name)) != "1")
        return;
    HubModel::Lock held = model_.lock();
    for (const auto& [id, state] : model_.connections()) {
        // The key is the identity here, so names are compared exactly.
        if (state->connection && qualifyHubName(app_, *state->connection) == name)
            useFreeGroups(*state);
    }
}

void AutoUseRules::handleToggleAutoUseHubByName(wxThreadEvent& event) {
    // The server name is matched case-insensitively, and only the first matching connection
    // counts. The toggle is posted rather than done here, so it runs through
    // handleToggleAutoUseHub with that connection's serial and interface.
    const wxString wanted = event.GetString();
    HubModel::Lock held = model_.lock();
    for (const auto& [id, state] : model_.connections()) {
        const ConnectionEvent* record = state->connection.get();
        if (!record || !record->serverName.IsSameAs(wanted, false))
            continue;
        ToggleAutoUsePayload toggle;
        toggle.serverSerial = record->serverSerial;
        toggle.serverName = record->serverName;
        toggle.serverInterfaceName = record->interfaceName;
        postMessage(EVT_TOGGLE_AUTO_USE_HUB, toggle);
        return;
    }
}

void AutoUseRules::handleToggleAutoUseGroup(wxThreadEvent& event) {
    ToggleAutoUseGroupPayload request;
    if (!readPayload(event, &request))
        return;
    const wxString name = requestedHubName(app_, request);
    if (name.empty())
        return;
    // The use is decided from the state carried in the request, not from the model's record.
    const wxString now = transactions_.toggleConfigFlag(groupKey(name, request.group));
    // A group in use is taken when its hub reports it free.
    if (now == "1" && request.state != ItemState::InUse)
        useGroupNowOrLater(request.group, request.connectionId);
}

void AutoUseRules::handleToggleAutoUseGroupByAddress(wxThreadEvent& event) {
    QualifiedGroupPayload request;
    if (!readPayload(event, &request))
        return;
    HubModel::Lock held = model_.lock();
    ConnectionState* state = model_.findConnection(request.connectionId);
    const GroupEvent* group = state ? state->findGroup(request.group) : nullptr;
    // state is only dereferenced here once a group was found, which needs state to be non-null.
    if (!group || !state->connection)
        return;
    ToggleAutoUseGroupPayload toggle;
    toggle.serverSerial = group->serverSerial;
    toggle.serverName = state->connection->serverName;
    toggle.serverInterfaceName = state->connection->interfaceName;
    toggle.group = request.group;
    toggle.connectionId = request.connectionId;
    // The group's current state travels with the toggle, so handleToggleAutoUseGroup skips a group
    // already in use.
    toggle.state = group->state;
    postMessage(EVT_TOGGLE_AUTO_USE_GROUP, toggle);
}

void AutoUseRules::handleClearAutoUse(wxThreadEvent& event) {
    ClearAutoUsePayload request;
    // Only the target "*" clears anything; any other target is ignored.
    if (!readPayload(event, &request) || request.target != "*")
        return;
    // Both key groups are deleted in one call; a failure is only logged.
    if (!transactions_.deleteConfigGroups({"/AutoShare", "/AutoConnect"}))
        wxLogError("The auto-use settings could not all be deleted");
}
