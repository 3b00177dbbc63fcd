/*
 * Keeps the model's map and waiting lists in step with the bus. A connection record creates or
 * replaces that connection's state. When the connection ends, its state is erased and every list
 * purged of it before the listeners hear of it. Device and group records are stored in their
 * connection's lists; one that arrives free may be used at once, either from a waiting list or,
 * for a device new in a group this client holds, as an automatic use. The rename and nickname
 * requests write the user's names to the configuration and post the changed record again, so its
 * listeners see the new local name.
 */
#include "core/HubModel.h"

#include <algorithm>
#include <cstdlib>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/QualifiedHubName.h"
#include "core/UseRequests.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/payloads/RenameServerPayload.h"
#include "core/records/GroupBindAckEvent.h"
#include "core/records/OwnedText.h"
#include "core/records/RecordStates.h"

namespace {

using ItemList = std::list<HubModel::ItemRef>;

// Removes only the first match, so an item added twice needs two takes.
bool takeFirst(ItemList& list, uint32_t item, uint16_t connectionId) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->item == item && it->connectionId == connectionId) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

// Drops every entry of the connection, whatever its item.
void purge(ItemList& list, uint16_t connectionId) {
    list.remove_if([&](const HubModel::ItemRef& ref) { return ref.connectionId == connectionId; });
}

// Stores a record arriving from the hub in its list: a new one at the front,
// a known one in its place, state 0 removes it. `previousState` gets the
// stored state before (0 for a new record). False when there was nothing to
// store or remove.
template <class Record, class Matches>
bool storeRecord(std::list<Record>& list, const Record& record, Matches matches,
                 uint8_t* previousState) {
    *previousState = 0;
    auto it = std::find_if(list.begin(), list.end(), matches);
    if (it == list.end()) {
        // Removing a record that was never stored is nothing to do: previousState stays 0 and the
        // caller stops.
        if (record.state == ItemState::Gone)
            return false;
        list.push_front(record);
        return true;
    }
    *previousState = it->state;
    if (record.state != ItemState::Gone)
        *it = record;
    else
        list.erase(it);
    return true;
}

void postUseDevice(uint32_t address, uint16_t connectionId) {
    postMessage(EVT_USE_DEVICE, qualifiedAddress(address, connectionId));
}

// "host:port" as the rename request carries it: the port is the leading
// number after the first ':' (0 when there is none).
void splitHostPort(const wxString& text, wxString* host, long* port) {
    // Example: "hub.local:18574x" gives host "hub.local" and port 18574, as strtol stops at the
    // first non-digit; "hub.local:abc" gives port 0.
    const int colon = text.Find(':');
    if (colon == wxNOT_FOUND) {
        *host = text;
        *port = 0;
        return;
    }
    *host = text.Left(colon);
    const std::string rest = text.Mid(colon + 1).utf8_string();
    *port = std::strtol(rest.c_str(), nullptr, 10);
}

}  // namespace

HubModel::HubModel(Application& app) : app_(app) {}

void HubModel::bindEvents(BusBindings& bindings) {
    bindings.bind(EVT_CONNECTION_CHANGED, &HubModel::handleConnectionChanged, this);
    bindings.bind(EVT_GROUP_CHANGED, &HubModel::handleGroupChanged, this);
    bindings.bind(EVT_DEVICE_CHANGED, &HubModel::handleDeviceChanged, this);
    bindings.bind(EVT_SET_DEVICE_NICKNAME, &HubModel::handleSetDeviceNickname, this);
    bindings.bind(EVT_SET_GROUP_NICKNAME, &HubModel::handleSetGroupNickname, this);
    bindings.bind(EVT_RENAME_HUB, &HubModel::handleRenameHub, this);
}

ConnectionState* HubModel::findConnection(uint16_t connectionId) {
    auto it = connections_.find(connectionId);
    return it == connections_.end() ? nullptr : it->second.get();
}

DeviceEvent* HubModel::findDevice(uint32_t address, uint16_t connectionId) {
    ConnectionState* state = findConnection(connectionId);
    return state ? state->findDevice(address) : nullptr;
}

GroupEvent* HubModel::findGroup(uint32_t group, uint16_t connectionId) {
    ConnectionState* state = findConnection(connectionId);
    return state ? state->findGroup(group) : nullptr;
}

wxString HubModel::getQualifiedHubName(uint16_t connectionId) {
    Lock held = lock();
    ConnectionState* state = findConnection(connectionId);
    if (!state || !state->connection)
        return wxString();
    return qualifyHubName(app_, *state->connection);
}

HubLineSource HubModel::lineSource(uint16_t connectionId) {
    Lock held = lock();
    ConnectionState* state = findConnection(connectionId);
    if (!state || !state->connection)
        return HubLineSource{connectionId, wxString()};
    return hubLineSourceOf(*state->connection);
}

int HubModel::getConnectionIdByHubName(const wxString& name) {
    Lock held = lock();
    // The map runs in ascending id, so the lowest matching id wins.
    for (const auto& [id, state] : connections_) {
        if (state->connection && state->connection->serverName.IsSameAs(name, false))
            return id;
    }
    return -1;
}

void HubModel::useDevicesOfGroup(const GroupBindAckEvent& ack) {
    if (ack.group == 0)
        return;
    Lock held = lock();
    ConnectionState* state = findConnection(ack.connectionId);
    // Only when the model still has the group on that connection.
    if (!state || !state->findGroup(ack.group))
        return;
    for (const DeviceEvent& device : state->devices) {
        // One use request is posted per device of the group.
        if (device.group == ack.group && device.connectionId == ack.connectionId)
            postUseDevice(device.address, device.connectionId);
    }
}

void HubModel::addDeviceToUseWhenAvailable(uint32_t address, uint16_t connectionId) {
    devicesToUseWhenAvailable_.push_back({address, connectionId});
}

void HubModel::addGroupToUseWhenAvailable(uint32_t group, uint16_t connectionId) {
    groupsToUseWhenAvailable_.push_back({group, connectionId});
}

void HubModel::addKickedOffGroup(uint32_t group, uint16_t connectionId) {
    kickedOffGroups_.push_back({group, connectionId});
}

bool HubModel::takeKickedOffGroup(uint32_t group, uint16_t connectionId) {
    return takeFirst(kickedOffGroups_, group, connectionId);
}

bool HubModel::isAutomaticUse(uint32_t address, uint16_t connectionId) const {
    return std::any_of(automaticUses_.begin(), automaticUses_.end(), [&](const ItemRef& ref) {
        return ref.item == address && ref.connectionId == connectionId;
    });
}

void HubModel::dropAutomaticUse(uint32_t address, uint16_t connectionId) {
    automaticUses_.remove_if([&](const ItemRef& ref) {
        return ref.item == address && ref.connectionId == connectionId;
    });
}

// Called under the lock by handleConnectionChanged. askedUses_ and the listeners are told only
// after the model's own lists are purged.
void HubModel::connectionEnded(uint16_t connectionId) {
    purge(devicesToUseWhenAvailable_, connectionId);
    purge(groupsToUseWhenAvailable_, connectionId);
    purge(kickedOffGroups_, connectionId);
    purge(automaticUses_, connectionId);
    askedUses_.connectionEnded(connectionId);
    for (auto& listener : connectionEndedListeners_)
        listener(connectionId);
}

void HubModel::handleConnectionChanged(wxThreadEvent& event) {
    // Skip lets the bus's other handlers of this message see the record too.
    event.Skip();
    ConnectionEvent record;
    if (!readPayload(event, &record))
        return;
    Lock held = lock();
    auto it = connections_.find(record.connectionId);
    // Any active state creates or refreshes the connection: its record is replaced, while the
    // devices and groups stored for it stay.
    if (isActivePhase(record.state)) {
        if (it == connections_.end())
            it = connections_.emplace(record.connectionId, std::make_unique<ConnectionState>())
                     .first;
        it->second->connection = std::make_unique<ConnectionEvent>(record);
        return;
    }
    // Any other state ends the connection and its devices and groups go with it; connectionEnded
    // runs even when the model never had it.
    if (it != connections_.end())
        connections_.erase(it);
    connectionEnded(record.connectionId);
}

template <class Record>
ConnectionState* HubModel::readRecord(wxThreadEvent& event, Record* record) {
    return readPayload(event, record) ? findConnection(record->connectionId) : nullptr;
}

void HubModel::handleDeviceChanged(wxThreadEvent& event) {
    event.Skip();
    DeviceEvent record;
    // The lock is taken before the record is read, so findConnection inside readRecord runs under
    // it.
    Lock held = lock();
    ConnectionState* state = readRecord(event, &record);
    if (!state)
        return;
    uint8_t previousState = 0;
    const auto sameDevice = [&](const DeviceEvent& d) {
        return d.address == record.address && d.connectionId == record.connectionId;
    };
    // Only a stored record that is now free goes on; a removal or a busy device ends here.
    if (!storeRecord(state->devices, record, sameDevice, &previousState) ||
        record.state != ItemState::Free)
        return;
    // A waiting entry comes first: the device is used once, its entry removed, and it is not
    // marked automatic.
    if (takeFirst(devicesToUseWhenAvailable_, record.address, record.connectionId)) {
        postUseDevice(record.address, record.connectionId);
        return;
    }
    // previousState 0 means the device was not known before (as after a reconnect); a free device
    // the model already had does not start an automatic use again.
    if (previousState == 0) {
        const GroupEvent* group = state->findGroup(record.group);
        if (group && isHeldByThisClient(*group)) {
            // Recorded once per device, even if it arrives new again before the answer is dealt
            // with.
            if (!isAutomaticUse(record.address, record.connectionId))
                automaticUses_.push_back({record.address, record.connectionId});
            postUseDevice(record.address, record.connectionId);
        }
    }
}

void HubModel::handleGroupChanged(wxThreadEvent& event) {
    event.Skip();
    GroupEvent record;
    Lock held = lock();
    ConnectionState* state = readRecord(event, &record);
    if (!state)
        return;
    uint8_t previousState = 0;
    const auto sameGroup = [&](const GroupEvent& g) {
        return g.connectionId == record.connectionId && g.group == record.group;
    };
    // Also stops when the connection has no record, as the rule needs one.
    if (!storeRecord(state->groups, record, sameGroup, &previousState) ||
        record.state != ItemState::Free || !state->connection)
        return;
    // The auto-use rule comes first: when it covers the group, the waiting list keeps its entry.
    if (freeGroupDecision_ && freeGroupDecision_(record, *state->connection))
        return;
    if (takeFirst(groupsToUseWhenAvailable_, record.group, record.connectionId)) {
        postMessage(EVT_USE_GROUP, qualifiedGroup(record.group, record.connectionId));
    }
}

void HubModel::handleRenameHub(wxThreadEvent& event) {
    RenameServerPayload request;
    if (!readPayload(event, &request))
        return;
    wxString host;
    long port = 0;
    splitHostPort(request.hostnameColonPort, &host, &port);
    const wxString& newName = request.serverName;

    Lock held = lock();
    // The first connection, by id, whose hub matches by serial or by host name (and by port when
    // the request names one) gets the name; the rest are not looked at. Port 0 matches any port.
    for (auto& [id, state] : connections_) {
        ConnectionEvent* record = state->connection.get();
        if (!record)
            continue;
        const bool serialMatches =
            !request.serverSerial.empty() && request.serverSerial == record->serverSerial;
        // The host part is compared with the hub's server name, ignoring case.
        const bool nameMatches = !host.empty() && host.IsSameAs(record->serverName, false);
        if (!(serialMatches || nameMatches) || (port != 0 && record->port != port))
            continue;
        // Stored under the hub's serial so the name is found again on the next connection; a hub
        // without a serial keeps the name for this connection only.
        if (!record->serverSerial.empty())
            app_.configWriteString(hubNameKey(record->serverSerial), newName);
        record->localName = ownedText(newName);
        // Posted so listeners, handleConnectionChanged included, take the record with its new
        // local name.
        postMessage(EVT_CONNECTION_CHANGED, *record);
        return;
    }
    // Not connected now: the hub finds its name when it connects.
    if (!request.serverSerial.empty())
        app_.configWriteString(hubNameKey(request.serverSerial), newName);
}

void HubModel::handleSetGroupNickname(wxThreadEvent& event) {
    AddressConnIdStringPayload request;
    if (!readPayload(event, &request))
        return;
    Lock held = lock();
    ConnectionState* state = findConnection(request.connectionId);
    // The request's address field carries the group number.
    GroupEvent* group = state ? state->findGroup(request.address) : nullptr;
    if (!group || !state->connection)
        return;
    const wxString& serial = state->connection->serverSerial;
    // Without a serial the name is not stored, only set on this group's record.
    if (!serial.empty()) {
        app_.configWriteString(groupNameKey(serial, group->group), request.string);
    }
    group->localName = ownedText(request.string);
    // Posted again so the group's listeners see the new local name.
    postMessage(EVT_GROUP_CHANGED, *group);
}

void HubModel::handleSetDeviceNickname(wxThreadEvent& event) {
    AddressConnIdStringPayload request;
    if (!readPayload(event, &request))
        return;
    Lock held = lock();
    DeviceEvent* device = findDevice(request.address, request.connectionId);
    if (!device)
        return;
    // Keyed by vendor, product and device serial, not by connection, so the name stays with the
    // device on any connection.
    app_.configWriteString(deviceNameKey(device->idVendor, device->idProduct, device->deviceSerial),
                           request.string);
    device->localName = ownedText(request.string);
    postMessage(EVT_DEVICE_CHANGED, *device);
}
