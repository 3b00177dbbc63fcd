#include "hub/ReplyRoom.h"

#include "core/HubMemory.h"
#include "hub/ReplyWait.h"

namespace {

// Request fields (the layouts the client driver builds).
constexpr size_t CONTROL_SETUP = 41;  // 8 bytes: bmRequestType ... wLength
constexpr size_t CONTROL_SETUP_LENGTH = CONTROL_SETUP + 6;
constexpr size_t TRANSFER_ENDPOINT = 33;  // u32; bit 7 set: IN
constexpr size_t BULK_LENGTH = 42;
constexpr size_t ISO_LENGTH = 38;
constexpr size_t ISO_PACKET_COUNT = 46;
constexpr uint64_t ISO_PACKET_ENTRY = 12;
constexpr uint8_t DIRECTION_IN = 0x80;
// Requests whose transfers no endpoint cancel ends.
constexpr int NO_ENDPOINT = -1;

// What a request asks for beyond the reply's fields, and its endpoint.
struct Asking {
    uint64_t bytes = 0;
    int endpoint = NO_ENDPOINT;
};

Asking askingOf(const ProtocolMsg* request) {
    Asking asking;
    asking.bytes = ReplyRoom::kReplyFieldsBytes;
    switch (msgType(request)) {
        case MSG_CONTROL_REQUEST: {
            const uint8_t requestType = msgU8(request, CONTROL_SETUP);
            asking.endpoint = requestType & DIRECTION_IN;
            if ((requestType & DIRECTION_IN) != 0)
                asking.bytes += msgU16(request, CONTROL_SETUP_LENGTH);
            break;
        }
        case MSG_BULK_INT_REQUEST: {
            const uint8_t endpoint = static_cast<uint8_t>(msgU32(request, TRANSFER_ENDPOINT));
            asking.endpoint = endpoint;
            if ((endpoint & DIRECTION_IN) != 0)
                asking.bytes += msgU32(request, BULK_LENGTH);
            break;
        }
        case MSG_ISO_REQUEST:
        case MSG_ISO_REQUEST_V2: {
            const uint8_t endpoint = static_cast<uint8_t>(msgU32(request, TRANSFER_ENDPOINT));
            asking.endpoint = endpoint;
            asking.bytes += ISO_PACKET_ENTRY * msgU32(request, ISO_PACKET_COUNT);
            if ((endpoint & DIRECTION_IN) != 0)
                asking.bytes += msgU32(request, ISO_LENGTH);
            break;
        }
        case MSG_CLEAR_HALT:
        case MSG_CANCEL_ENDPOINT:
            break;
        default:
            asking.bytes = 0;
            break;
    }
    return asking;
}

}  // namespace

ReplyRoom::~ReplyRoom() {
    release();
}

uint64_t ReplyRoom::replyBytesAskedBy(const ProtocolMsg* request) {
    return askingOf(request).bytes;
}

void ReplyRoom::asked(const ProtocolMsg* request) {
    const Asking asking = askingOf(request);
    if (asking.bytes == 0)
        return;
    const Key key(msgAddress(request), msgTag(request));
    std::lock_guard<std::mutex> lock(mutex_);
    if (msgType(request) == MSG_CANCEL_ENDPOINT)
        cancelEndpoint(key.first, static_cast<uint8_t>(msgU32(request, TRANSFER_ENDPOINT)));
    if (awaited_.size() >= kLinkRequests || asking.bytes > roomLeft())
        return;
    if (!hub_memory::replies().tryTake(static_cast<size_t>(asking.bytes)))
        return;
    askedBytes_ += asking.bytes;
    // A cancel's own answer names no endpoint of its own to cancel.
    const int endpoint = msgType(request) == MSG_CANCEL_ENDPOINT ? NO_ENDPOINT : asking.endpoint;
    awaited_.emplace(key, Awaited{asking.bytes, endpoint});
}

void ReplyRoom::cancelEndpoint(uint32_t address, uint8_t endpoint) {
    for (auto it = awaited_.lower_bound(Key(address, 0));
         it != awaited_.end() && it->first.first == address;) {
        if (it->second.endpoint != endpoint) {
            ++it;
            continue;
        }
        askedBytes_ -= it->second.bytes;
        hub_memory::replies().giveBack(static_cast<size_t>(it->second.bytes));
        it = awaited_.erase(it);
    }
}

bool ReplyRoom::claim(const uint8_t* head, uint64_t size) {
    const auto* msg = reinterpret_cast<const ProtocolMsg*>(head);
    if (!ReplyWait::isTransferReply(msgType(msg)))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto range = awaited_.equal_range(Key(msgAddress(msg), msgTag(msg)));
    if (range.first == range.second)
        return false;
    // Requests of one key are alike (a device's cancels): the one that asked
    // for the most is taken.
    auto taken = range.first;
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.bytes > taken->second.bytes)
            taken = it;
    }
    const uint64_t asked = taken->second.bytes;
    askedBytes_ -= asked;
    awaited_.erase(taken);
    // Answered either way: a reply larger than its request asked for holds
    // nothing of the room, which all goes back.
    const bool fits = size <= asked;
    hub_memory::replies().giveBack(static_cast<size_t>(fits ? asked - size : asked));
    return fits;
}

bool ReplyRoom::takeBodyRoom(uint64_t compressedSize, uint64_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The body is read before its message names the request it answers, so
    // it cannot use that request's room: the message needs all of it once
    // decompressed, while the body is still held.
    if (compressedSize > roomLeft())
        return false;
    for (const auto& entry : awaited_) {
        if (entry.second.bytes < size)
            continue;
        if (!hub_memory::replies().tryTake(static_cast<size_t>(compressedSize)))
            return false;
        bodyBytes_ += compressedSize;
        return true;
    }
    return false;
}

void ReplyRoom::giveBackBodyRoom(uint64_t compressedSize) {
    std::lock_guard<std::mutex> lock(mutex_);
    bodyBytes_ -= compressedSize;
    hub_memory::replies().giveBack(static_cast<size_t>(compressedSize));
}

void ReplyRoom::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    hub_memory::replies().giveBack(static_cast<size_t>(askedBytes_));
    askedBytes_ = 0;
    awaited_.clear();
}

uint64_t ReplyRoom::askedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return askedBytes_;
}

size_t ReplyRoom::awaited() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return awaited_.size();
}

uint64_t ReplyRoom::heldBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return askedBytes_ + bodyBytes_;
}
