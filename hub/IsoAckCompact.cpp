#include "hub/IsoAckCompact.h"

#include <utility>

namespace {

constexpr uint64_t HEAD_SIZE = 12;  // total, error count, start frame

// Whether the hub's numbers agree with each other and with the message.
bool isWellFormed(const ProtocolMsg* msg) {
    const uint64_t size = msgSize(msg);
    const uint64_t payloadLength = msgPayloadLength(msg);
    if (size > MAX_MESSAGE_SIZE || payloadLength < HEAD_SIZE)
        return false;
    const int32_t total = msgI32(msg, ISO_ACK_TOTAL);
    // A total of 0 or less is a status: no data follows the entries.
    const uint64_t dataSize = total > 0 ? static_cast<uint64_t>(total) : 0;
    if (HEAD_SIZE + dataSize > payloadLength)
        return false;
    const uint64_t entriesSize = payloadLength - HEAD_SIZE - dataSize;
    if (entriesSize % ISO_PACKET_ENTRY_SIZE != 0)
        return false;
    const uint64_t count = entriesSize / ISO_PACKET_ENTRY_SIZE;
    uint64_t received = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t entry = ISO_ACK_PACKETS + i * ISO_PACKET_ENTRY_SIZE;
        const uint32_t requestedLength = msgU32(msg, entry);
        const uint32_t receivedLength = msgU32(msg, entry + 4);
        if (receivedLength > requestedLength)
            return false;
        received += receivedLength;
    }
    // The kernel refuses a reply whose packets do not add up to its length.
    return received == dataSize;
}

// The head of an acknowledgement with the error status, no entries and no
// data; the header (tag and address) stays, so the driver finds the request.
ProtocolMsgPtr makeErrorAck(ProtocolMsgPtr msg) {
    if (msgPayloadLength(msg.get()) < HEAD_SIZE) {
        // Only the header is trusted to be there: the block is re-made.
        msg = resizeProtocolMsg(std::move(msg), PROTOCOL_HEADER_SIZE + HEAD_SIZE);
        if (!msg)
            return nullptr;
    }
    setMsgU32(msg.get(), MSG_OFFSET_PAYLOAD_LENGTH, static_cast<uint32_t>(HEAD_SIZE));
    setMsgU32(msg.get(), ISO_ACK_TOTAL, static_cast<uint32_t>(ISO_ACK_MALFORMED_STATUS));
    return msg;
}

}  // namespace

ProtocolMsgPtr relayIsoAckCompact(ProtocolMsgPtr msg, bool* wellFormed) {
    *wellFormed = isWellFormed(msg.get());
    if (!*wellFormed)
        msg = makeErrorAck(std::move(msg));
    if (msg)
        setMsgType(msg.get(), MSG_ISO_ACK);
    return msg;
}
