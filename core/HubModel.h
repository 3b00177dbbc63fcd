#pragma once
// The client's picture of every hub connection: one ConnectionState per
// connection id, kept from the three record messages of the bus, plus the
// lists of devices and groups waiting to be used and of groups another client
// took away. It also stores the user's local names of hubs, groups and
// devices.
//
// Lock: every reader and writer of the map and its records holds the model
// lock. The thread holding it may take it again (the listing holds it while
// it calls the information texts); the inner release never releases the
// outer hold. Where the model lock and the configuration lock are both held,
// the model lock is taken first.
//
// Everything here runs on the main thread except the lock-taking queries.

#include <wx/event.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/AskedUses.h"
#include "core/ConnectionState.h"
#include "core/HubLineSource.h"

class Application;
class BusBindings;
class GroupBindAckEvent;

class HubModel {
public:
    using Lock = std::unique_lock<std::recursive_mutex>;
    // Ascending connection id: the order in which the model yields connections.
    using ConnectionMap = std::map<uint16_t, std::unique_ptr<ConnectionState>>;

    // One entry of the waiting lists: a device address or a group number on
    // one connection.
    struct ItemRef {
        uint32_t item;
        uint16_t connectionId;
    };

    explicit HubModel(Application& app);
    HubModel(const HubModel&) = delete;
    HubModel& operator=(const HubModel&) = delete;

    void bindEvents(BusBindings& bindings);

    Lock lock() const { return Lock(modelMutex_); }

    // Lookups: the caller holds the lock. Null when absent.
    ConnectionState* findConnection(uint16_t connectionId);
    DeviceEvent* findDevice(uint32_t address, uint16_t connectionId);
    GroupEvent* findGroup(uint32_t group, uint16_t connectionId);
    const ConnectionMap& connections() const { return connections_; }

    // The qualified hub name of a connection (empty when it has no record).
    // Takes the lock.
    wxString getQualifiedHubName(uint16_t connectionId);
    // The connection's hub as the lines it makes us log name it (only its
    // connection when it has no record). Takes the lock.
    HubLineSource lineSource(uint16_t connectionId);
    // The first connection, in the model's order, whose hub name equals
    // `name` ignoring case; -1 when there is none. Takes the lock.
    int getConnectionIdByHubName(const wxString& name);

    // After a successful group bind: use every device of the group.
    void useDevicesOfGroup(const GroupBindAckEvent& ack);

    // The waiting lists (main thread only). A take removes the first
    // matching entry and tells whether there was one.
    void addDeviceToUseWhenAvailable(uint32_t address, uint16_t connectionId);
    void addGroupToUseWhenAvailable(uint32_t group, uint16_t connectionId);
    void addKickedOffGroup(uint32_t group, uint16_t connectionId);
    bool takeKickedOffGroup(uint32_t group, uint16_t connectionId);
    const std::list<ItemRef>& kickedOffGroups() const { return kickedOffGroups_; }

    // Devices the model set out to use on its own (a device that appears
    // free in a group this client holds, as after a reconnect), until the
    // hub's answer to that use has been dealt with. Such a use asks nobody
    // for a password: the user did not ask for it.
    bool isAutomaticUse(uint32_t address, uint16_t connectionId) const;
    void dropAutomaticUse(uint32_t address, uint16_t connectionId);

    // The devices and groups this client asked the hub to use (main thread
    // only); a connection's go when it ends.
    AskedUses& askedUses() { return askedUses_; }

    // The auto-use rule for a group that arrives free: it gets the stored
    // record and its connection, under the lock, and answers whether the
    // group is covered by auto-use (when not, the waiting list decides).
    void setFreeGroupDecision(std::function<bool(const GroupEvent&, const ConnectionEvent&)> rule) {
        freeGroupDecision_ = std::move(rule);
    }
    // Told, after the model's own lists, of every connection that ends, so
    // that state kept elsewhere per connection goes with it.
    void addConnectionEndedListener(std::function<void(uint16_t connectionId)> listener) {
        connectionEndedListeners_.push_back(std::move(listener));
    }

    // Bus handlers.
    void handleConnectionChanged(wxThreadEvent& event);
    void handleDeviceChanged(wxThreadEvent& event);
    void handleGroupChanged(wxThreadEvent& event);
    void handleRenameHub(wxThreadEvent& event);
    void handleSetGroupNickname(wxThreadEvent& event);
    void handleSetDeviceNickname(wxThreadEvent& event);

private:
    void connectionEnded(uint16_t connectionId);
    // Reads a record message and finds its connection (the caller holds the
    // lock); null when the message holds no such record or the model has no
    // such connection.
    template <class Record>
    ConnectionState* readRecord(wxThreadEvent& event, Record* record);

    Application& app_;
    mutable std::recursive_mutex modelMutex_;
    ConnectionMap connections_;
    std::list<ItemRef> devicesToUseWhenAvailable_;
    std::list<ItemRef> groupsToUseWhenAvailable_;
    std::list<ItemRef> kickedOffGroups_;
    std::list<ItemRef> automaticUses_;
    AskedUses askedUses_;
    std::function<bool(const GroupEvent&, const ConnectionEvent&)> freeGroupDecision_;
    std::vector<std::function<void(uint16_t)>> connectionEndedListeners_;
};
