#pragma once
// The model's record of one hub connection: its latest connection record and
// the device and group records the hub reported over it. Created, read,
// changed and destroyed only under the model lock (HubModel).
//
// Each list runs from the most recently added record to the oldest; an
// updated record keeps its place. No record with state 0 is kept, and there
// is at most one device per address and one group per number.

#include <wx/object.h>

#include <cstdint>
#include <list>
#include <memory>

#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"

class ConnectionState : public wxObject {
public:
    ConnectionState() = default;
    ~ConnectionState() override = default;
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;

    // The first device with that address, or nullptr.
    DeviceEvent* findDevice(uint32_t address);
    // The first group with that number, or nullptr (numbers above 255 match none).
    GroupEvent* findGroup(uint32_t group);

    // Null only until the model sets the first record.
    std::unique_ptr<ConnectionEvent> connection;
    std::list<DeviceEvent> devices;
    std::list<GroupEvent> groups;
};

// This client holds a device or group when the record's connection UUID
// equals its bound connection UUID.
inline bool isHeldByThisClient(const DeviceEvent& device) {
    return device.connectionUUID == device.boundConnectionUUID;
}
inline bool isHeldByThisClient(const GroupEvent& group) {
    return group.connectionUUID == group.boundConnectionUUID;
}
