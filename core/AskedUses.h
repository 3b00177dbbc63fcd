#pragma once
// The devices and groups this client asked a hub to use (the user, a rule
// of theirs, or the model for a group this client holds), until the use
// ends. Only their uses and releases run the user's after-bind and
// after-unbind hooks, and only they are named in the log when another
// client takes them: what a hub's records or acknowledgements say of any
// other device starts no process and makes no news. Without this a hub
// could send acknowledgements for a device without end and have a shell
// started for each.
//
// Main thread only (the model's and the use requests' handlers).

#include <cstdint>
#include <map>
#include <set>
#include <utility>

class AskedUses {
public:
    // A use request for the device or group goes to the hub.
    void deviceAsked(uint32_t address, uint16_t connectionId);
    void groupAsked(uint32_t group, uint16_t connectionId);

    bool isDeviceAsked(uint32_t address, uint16_t connectionId) const;

    // The device was attached to the local kernel: true the first time
    // after it was asked for, so its after-bind hook runs once a use.
    bool takeAttach(uint32_t address, uint16_t connectionId);

    // The use ended (released, taken by another client, or refused): true
    // when it had been asked for.
    bool takeDevice(uint32_t address, uint16_t connectionId);
    bool takeGroup(uint32_t group, uint16_t connectionId);

    // Everything of the connection goes with it.
    void connectionEnded(uint16_t connectionId);

private:
    using Key = std::pair<uint16_t, uint32_t>;
    // Each device asked for, with whether its after-bind hook is still due.
    std::map<Key, bool> devices_;
    std::set<Key> groups_;
};
