/*
 * Builds, for an outgoing isochronous request, an acknowledgement that reports every packet as
 * taken whole, so the writer can answer the local stack before the hub does.
 */
#include "hub/EarlyIsoAck.h"

namespace {
constexpr uint32_t DIRECTION_IN = 0x80;
}

ProtocolMsgPtr buildEarlyIsoAck(const ProtocolMsg* request) {
    if (msgType(request) != MSG_ISO_REQUEST ||
        (msgU32(request, ISO_REQUEST_ENDPOINT) & DIRECTION_IN) != 0) {
        return nullptr;
    }
    const uint64_t count = msgU32(request, ISO_REQUEST_PACKET_COUNT);
    // The count comes from a 32-bit field, so the 64-bit product cannot overflow.
    if (!msgHas(request, ISO_REQUEST_PACKETS, count * ISO_PACKET_ENTRY_SIZE))
        return nullptr;
    // The 12 bytes are the total, error count and start frame words before the entries. For
    // example, 3 packets give 12 + 36 = 48.
    const uint64_t payloadLength = 12 + count * ISO_PACKET_ENTRY_SIZE;
    ProtocolMsgPtr owned = newProtocolMsg(MSG_ISO_ACK, static_cast<uint32_t>(payloadLength));
    ProtocolMsg* ack = owned.get();
    if (!ack)
        return nullptr;
    for (size_t offset : {MSG_OFFSET_CONTEXT1, MSG_OFFSET_CONTEXT2, MSG_OFFSET_CONTEXT3})
        setMsgU32(ack, offset, msgU32(request, offset));
    setMsgTag(ack, msgTag(request));
    setMsgAddress(ack, msgAddress(request));
    // Lengths add modulo 2^32.
    uint32_t total = 0;  // 32 bits, as the field holds it
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t length = msgU32(request, ISO_REQUEST_PACKETS + i * ISO_PACKET_ENTRY_SIZE);
        const size_t entry = ISO_ACK_PACKETS + i * ISO_PACKET_ENTRY_SIZE;
        setMsgU32(ack, entry, length);
        setMsgU32(ack, entry + 4, length);
        total += length;
    }
    setMsgU32(ack, ISO_ACK_TOTAL, total);
    return owned;
}
