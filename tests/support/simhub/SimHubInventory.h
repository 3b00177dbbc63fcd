#pragma once
// The simulated hub's devices and groups and what becomes of them: binds and
// unbinds with the results each is set to give, device passwords, and
// changes on the hub's side. Every operation returns the messages the hub
// sends because of it, in order; the hub frames them for its sessions.
// Any thread.

#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "tests/support/simhub/SimHubOptions.h"

namespace simhub {

class SimHubInventory {
public:
    using Messages = std::vector<ProtocolMsgPtr>;

    // hubUuid: the id the hub's login reply gives its client, which then
    // reports it as its connection's; a device bound to it is held by that client.
    SimHubInventory(std::vector<SimDevice> devices, std::vector<SimGroup> groups,
                    const std::array<uint8_t, 16>& hubUuid);

    // One record per group, then one per device.
    Messages records() const;
    // Answers MSG_DEVICE_BIND, MSG_DEVICE_UNBIND, MSG_GROUP_BIND and
    // MSG_GROUP_UNBIND.
    Messages answerBind(const ProtocolMsg* request);
    // A right password is acknowledged and opens the device's binds; a wrong
    // one is not answered.
    Messages answerPassword(const ProtocolMsg* request);

    Messages updateDevice(const SimDevice& device);
    Messages updateGroup(const SimGroup& group);
    Messages removeDevice(uint32_t address);
    Messages removeGroup(uint8_t group);
    Messages giveDeviceToAnotherClient(uint32_t address);
    Messages giveGroupToAnotherClient(uint8_t group);

    std::vector<SimDevice> devices() const;
    std::vector<SimGroup> groups() const;

private:
    Messages answerDevice(uint8_t type, uint32_t address);
    Messages answerGroup(uint8_t type, uint8_t number);
    SimDevice* findDevice(uint32_t address);
    SimGroup* findGroup(uint8_t number);

    const std::array<uint8_t, 16> hubUuid_;
    mutable std::mutex mutex_;
    std::vector<SimDevice> devices_;
    std::vector<SimGroup> groups_;
    std::set<uint32_t> unlockedDevices_;
};

}  // namespace simhub
