/*
 * Holds the hub's device and group lists behind one mutex and turns each bind, unbind, password or
 * hub-side change into the ordered messages the hub sends. Public methods lock mutex_ and then
 * call the helpers that do not lock, so pointers from findDevice and findGroup live only under
 * that lock. A refused request changes no state and is answered with an acknowledgement carrying
 * its result, or with nothing when the entry is set not to answer. A granted one updates state and
 * holder and adds the fresh record after the acknowledgement.
 */
#include "tests/support/simhub/SimHubInventory.h"

#include <algorithm>

#include "tests/support/simhub/SimHubMessages.h"

namespace simhub {

namespace {

// A bind succeeds only with BOUND, while an unbind succeeds with any result of zero or more.
constexpr int32_t BOUND = 1;
constexpr int32_t FAILED = -1;
constexpr int32_t IN_USE_ELSEWHERE = -6;
constexpr int32_t PASSWORD_NEEDED = -7;
constexpr int32_t TAKEN_BY_ANOTHER = 2;
constexpr uint8_t IN_USE = 3;
constexpr uint8_t FREE = 1;

// Held by a client other than those of this hub's own logins.
bool heldByAnother(const SimHolder& holder, const std::array<uint8_t, 16>& hubUuid) {
    // An all-zero uuid means no holder and the hub's own uuid means a client of this hub, so only
    // a third uuid counts: a device already bound through this hub can be bound again, while one
    // held under OTHER_CLIENT_UUID is refused with IN_USE_ELSEWHERE.
    return holder.uuid != std::array<uint8_t, 16>{} && holder.uuid != hubUuid;
}

template <class... Msgs>
SimHubInventory::Messages messages(Msgs&&... msgs) {
    SimHubInventory::Messages out;
    (out.push_back(std::forward<Msgs>(msgs)), ...);
    return out;
}

}  // namespace

SimHubInventory::SimHubInventory(std::vector<SimDevice> devices, std::vector<SimGroup> groups,
                                 const std::array<uint8_t, 16>& hubUuid)
    : hubUuid_(hubUuid), devices_(std::move(devices)), groups_(std::move(groups)) {}

// Linear search returning the first match or null; the pointer is into devices_, so it is valid
// only under the lock and until devices_ grows or loses an element.
SimDevice* SimHubInventory::findDevice(uint32_t address) {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const SimDevice& d) { return d.address == address; });
    return it == devices_.end() ? nullptr : &*it;
}

SimGroup* SimHubInventory::findGroup(uint8_t number) {
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [&](const SimGroup& g) { return g.group == number; });
    return it == groups_.end() ? nullptr : &*it;
}

SimHubInventory::Messages SimHubInventory::records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Messages out;
    for (const SimGroup& group : groups_)
        out.push_back(buildGroupInfo(group));
    for (const SimDevice& device : devices_)
        out.push_back(buildDeviceInfo(device));
    return out;
}

SimHubInventory::Messages SimHubInventory::answerBind(const ProtocolMsg* request,
                                                      const std::string& clientId) {
    // The type is read before locking; any type other than the two device ones takes the group
    // path, where only the address field's low byte is kept, so an address of 261 names group 5.
    const uint8_t type = msgType(request);
    std::lock_guard<std::mutex> lock(mutex_);
    if (type == MSG_DEVICE_BIND || type == MSG_DEVICE_UNBIND)
        return answerDevice(type, msgAddress(request), clientId);
    return answerGroup(type, static_cast<uint8_t>(msgAddress(request)), clientId);
}

SimHubInventory::Messages SimHubInventory::answerDevice(uint8_t type, uint32_t address,
                                                        const std::string& clientId) {
    SimDevice* device = findDevice(address);
    // Unbinding checks neither holder nor answersBinds: a known device whose unbindResult is zero
    // or more is freed whatever held it, and a negative result is echoed with nothing changed.
    if (type == MSG_DEVICE_UNBIND) {
        if (!device)
            return messages(buildDeviceUnbindAck(address, FAILED));
        if (device->unbindResult < 0)
            return messages(buildDeviceUnbindAck(address, device->unbindResult));
        device->state = FREE;
        device->holder = {};
        return messages(buildDeviceUnbindAck(address, device->unbindResult),
                        buildDeviceInfo(*device));
    }
    if (!device)
        return messages(buildDeviceBindAck(address, FAILED));
    // An empty list means the hub sends nothing, so the bind stays unanswered.
    if (!device->answersBinds)
        return Messages();
    if (heldByAnother(device->holder, hubUuid_))
        return messages(buildDeviceBindAck(address, IN_USE_ELSEWHERE));
    // A password outranks bindResult until answerPassword adds the address; nothing here removes
    // it, so the device stays unlocked through later unbinds and updates.
    const bool locked = !device->password.empty() && !unlockedDevices_.count(address);
    const int32_t result = locked ? PASSWORD_NEEDED : device->bindResult;
    if (result != BOUND)
        return messages(buildDeviceBindAck(address, result));
    device->state = IN_USE;
    device->holder = SimHolder{hubUuid_, clientId, {}, {}};
    // The holder gets this hub's uuid and the requesting client's id, with ip and hostname empty;
    // only a granted bind's acknowledgement carries the product as its name.
    return messages(buildDeviceBindAck(address, result, device->product), buildDeviceInfo(*device));
}

SimHubInventory::Messages SimHubInventory::answerGroup(uint8_t type, uint8_t number,
                                                       const std::string& clientId) {
    SimGroup* group = findGroup(number);
    const bool unbind = type == MSG_GROUP_UNBIND;
    if (!group)
        return messages(unbind ? buildGroupUnbindAck(number, FAILED)
                               : buildGroupBindAck(number, FAILED));
    // Unbinding a known group skips the answersBinds and holder checks.
    if (!unbind && !group->answersBinds)
        return Messages();
    if (!unbind && heldByAnother(group->holder, hubUuid_))
        return messages(buildGroupBindAck(number, IN_USE_ELSEWHERE));
    const int32_t result = unbind ? group->unbindResult : group->bindResult;
    // Success differs by direction: an unbindResult of 0 frees the group, while a bindResult of 0
    // is refused and sent back as the result.
    if (unbind ? result < 0 : result != BOUND)
        return messages(unbind ? buildGroupUnbindAck(number, result)
                               : buildGroupBindAck(number, result));
    group->state = unbind ? FREE : IN_USE;
    group->holder = unbind ? SimHolder{} : SimHolder{hubUuid_, clientId, {}, {}};
    return messages(
        unbind ? buildGroupUnbindAck(number, result) : buildGroupBindAck(number, result),
        buildGroupInfo(*group));
}

SimHubInventory::Messages SimHubInventory::answerPassword(const ProtocolMsg* request) {
    const uint32_t address = msgAddress(request);
    // The digest is the 32 bytes at offset 33; the comparison is exact, so an upper-case hex
    // digest of the right password fails, since passwordDigestHex gives lower case.
    const std::string digest = msgTextField(request, 33, 32);
    std::lock_guard<std::mutex> lock(mutex_);
    const SimDevice* device = findDevice(address);
    // A missing device, one without a password, or a payload of any length but 32 is handled like
    // a wrong password: no answer.
    if (!device || device->password.empty() || msgPayloadLength(request) != 32 ||
        digest != passwordDigestHex(device->password)) {
        return Messages();
    }
    unlockedDevices_.insert(address);
    return messages(buildDevicePasswordAck(address));
}

SimHubInventory::Messages SimHubInventory::updateDevice(const SimDevice& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the whole entry with that address or appends one; unlockedDevices_ is left as it
    // was.
    if (SimDevice* known = findDevice(device.address))
        *known = device;
    else
        devices_.push_back(device);
    return messages(buildDeviceInfo(device));
}

SimHubInventory::Messages SimHubInventory::updateGroup(const SimGroup& group) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (SimGroup* known = findGroup(group.group))
        *known = group;
    else
        groups_.push_back(group);
    return messages(buildGroupInfo(group));
}

SimHubInventory::Messages SimHubInventory::removeDevice(uint32_t address) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown address still yields a record: a default SimDevice with only the address set,
    // marked gone (state 0) with no holder.
    SimDevice gone;
    gone.address = address;
    if (SimDevice* known = findDevice(address)) {
        gone = *known;
        devices_.erase(devices_.begin() + (known - devices_.data()));
    }
    gone.state = 0;
    gone.holder = {};
    return messages(buildDeviceInfo(gone));
}

SimHubInventory::Messages SimHubInventory::removeGroup(uint8_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    SimGroup gone;
    gone.group = number;
    if (SimGroup* known = findGroup(number)) {
        gone = *known;
        groups_.erase(groups_.begin() + (known - groups_.data()));
    }
    gone.state = 0;
    gone.holder = {};
    return messages(buildGroupInfo(gone));
}

SimHubInventory::Messages SimHubInventory::giveDeviceToAnotherClient(uint32_t address) {
    std::lock_guard<std::mutex> lock(mutex_);
    SimDevice* device = findDevice(address);
    if (!device)
        return Messages();
    device->state = IN_USE;
    // The device is taken whatever its holder or state; the TAKEN_BY_ANOTHER unbind
    // acknowledgement goes first, then the record naming the other client.
    device->holder = otherClient();
    return messages(buildDeviceUnbindAck(address, TAKEN_BY_ANOTHER), buildDeviceInfo(*device));
}

SimHubInventory::Messages SimHubInventory::giveGroupToAnotherClient(uint8_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    SimGroup* group = findGroup(number);
    if (!group)
        return Messages();
    group->state = IN_USE;
    group->holder = otherClient();
    return messages(buildGroupUnbindAck(number, TAKEN_BY_ANOTHER), buildGroupInfo(*group));
}

std::vector<SimDevice> SimHubInventory::devices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_;
}

std::vector<SimGroup> SimHubInventory::groups() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return groups_;
}

}  // namespace simhub
