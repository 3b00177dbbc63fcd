/*
 * Turns each hub reply into the RET_SUBMIT that completes the recorded command. translateToUSBIP
 * first checks that the reply holds its own fields, then picks controlOrBulkAnswer, isoAnswer or a
 * status-only answer by reply type. retSubmitFor copies seqnum, direction and ep from the command,
 * and setResult adds status and length. IN data are not copied: they are named as ranges into the
 * reply, which moves into the output only when a range points into it. Isochronous descriptors
 * come from the pending command and are sent back with each packet's actual length and status.
 */
#include "usb/UsbipReplyTranslator.h"

#include <algorithm>
#include <cerrno>

#include "usb/BigEndian.h"

namespace {

// Offsets in the hub's replies.
constexpr size_t CONTROL_ACK_STATUS = 41;
constexpr size_t CONTROL_ACK_ACTUAL = 45;
constexpr size_t CONTROL_ACK_DATA = 49;
constexpr size_t BULK_ACK_RESULT = 33;
constexpr size_t BULK_ACK_DATA = 37;
constexpr size_t CLEAR_HALT_ACK_STATUS = 33;
constexpr size_t ISO_ACK_RESULT = 33;
constexpr size_t ISO_ACK_ERROR_COUNT = 37;
constexpr size_t ISO_ACK_START_FRAME = 41;
constexpr size_t ISO_ACK_PACKETS = 45;
// Each packet's entry in an ISO_ACK is 12 bytes, read here as actual length at +4 and status at
// +8.
constexpr size_t ISO_ACK_PACKET_SIZE = 12;

// The standard USB bRequest code that configurationSetBy matches.
constexpr uint8_t SET_CONFIGURATION = 9;

// The RET_SUBMIT header for a command; the caller fills in the results.
UsbipHeader retSubmitFor(const UsbipHeader& command, uint8_t deviceId) {
    // The deviceId given replaces the command's devid. The other words and the setup bytes stay
    // zero until the caller sets them.
    UsbipHeader header;
    header.words[UsbipHeader::COMMAND] = USBIP_RET_SUBMIT;
    header.words[UsbipHeader::SEQNUM] = command.seqnum();
    header.words[UsbipHeader::DEVID] = deviceId;
    header.words[UsbipHeader::DIRECTION] = command.direction();
    header.words[UsbipHeader::EP] = command.ep();
    return header;
}

void setResult(UsbipHeader& header, int32_t status, uint64_t actualLength) {
    // A negative errno status travels as its two's-complement word. Every caller passes a length
    // no larger than the command's 32-bit transfer_buffer_length, so the cast keeps the value.
    header.words[UsbipHeader::FLAGS_OR_STATUS] = static_cast<uint32_t>(status);
    header.words[UsbipHeader::LENGTH] = static_cast<uint32_t>(actualLength);
}

// A reported length cut to [0, limit].
uint64_t clampLength(int64_t reported, uint64_t limit) {
    // For example, -32 gives 0, and 100 with a limit of 64 gives 64.
    return reported <= 0 ? 0 : std::min(static_cast<uint64_t>(reported), limit);
}

// The payload bytes behind `fieldsEnd` (an offset from the message start).
uint64_t carriedAfter(const ProtocolMsg* reply, uint64_t fieldsEnd) {
    // With a 60-byte message and fieldsEnd 49, this is 11; with a 40-byte message it is 0.
    const uint64_t size = msgSize(reply);
    return size > fieldsEnd ? size - fieldsEnd : 0;
}

// One isochronous packet: the kernel's descriptor words, the result.
struct IsoPacket {
    // Points into the vector given to packetsOf, so the packet must not outlive it.
    const uint8_t* kernelDescriptor;  // offset and length as the kernel sent them
    uint64_t requested = 0;
    uint64_t actual = 0;
    int32_t status = 0;
};

std::vector<uint8_t> isoDescriptorsOf(const std::vector<IsoPacket>& packets) {
    // Each 16-byte descriptor keeps the kernel's first 8 bytes, then gets the actual length at +8
    // and the status at +12, big-endian.
    std::vector<uint8_t> bytes(packets.size() * USBIP_ISO_DESCRIPTOR_SIZE);
    for (size_t i = 0; i < packets.size(); ++i) {
        uint8_t* d = bytes.data() + i * USBIP_ISO_DESCRIPTOR_SIZE;
        std::copy(packets[i].kernelDescriptor, packets[i].kernelDescriptor + 8, d);
        writeBE32(d + 8, static_cast<uint32_t>(packets[i].actual));
        writeBE32(d + 12, static_cast<uint32_t>(packets[i].status));
    }
    return bytes;
}

std::vector<IsoPacket> packetsOf(const std::vector<uint8_t>& isoDescriptors) {
    // The division drops any incomplete trailing descriptor. Only the length word at +4 is read;
    // actual and status start at 0.
    std::vector<IsoPacket> packets(isoDescriptors.size() / USBIP_ISO_DESCRIPTOR_SIZE);
    for (size_t i = 0; i < packets.size(); ++i) {
        const uint8_t* d = isoDescriptors.data() + i * USBIP_ISO_DESCRIPTOR_SIZE;
        packets[i].kernelDescriptor = d;
        packets[i].requested = readBE32(d + 4);
    }
    return packets;
}

UsbipOutput controlOrBulkAnswer(const PendingUrb& pending, ProtocolMsgPtr reply, uint8_t deviceId) {
    const UsbipHeader& command = pending.command;
    const ProtocolMsg* m = reply.get();
    int32_t status = 0;
    int64_t reported = 0;
    size_t dataAt = 0;
    // A control ack reports status and length apart. A bulk result is either a negative status,
    // which clampLength turns into length 0, or a length with status 0.
    if (msgType(m) == MSG_CONTROL_ACK) {
        status = msgI32(m, CONTROL_ACK_STATUS);
        reported = msgI32(m, CONTROL_ACK_ACTUAL);
        dataAt = CONTROL_ACK_DATA;
    } else {
        const int32_t result = msgI32(m, BULK_ACK_RESULT);
        status = result < 0 ? result : 0;
        reported = result;
        dataAt = BULK_ACK_DATA;
    }
    // An IN answer may not claim more than the reply carries. For example, with 64 bytes asked and
    // 10 carried after offset 37, a reported 64 becomes 10.
    uint64_t limit = command.transferBufferLength();
    if (!command.isOut())
        limit = std::min(limit, carriedAfter(m, dataAt));
    const uint64_t actual = clampLength(reported, limit);

    UsbipHeader header = retSubmitFor(command, deviceId);
    setResult(header, status, actual);
    UsbipOutput out;
    out.header = header.encode();
    // An OUT answer carries no data, so the reply is then not kept in the output.
    if (!command.isOut() && actual > 0) {
        out.dataRanges.emplace_back(dataAt, static_cast<size_t>(actual));
        out.source = std::move(reply);
    }
    return out;
}

UsbipOutput isoAnswer(const PendingUrb& pending, ProtocolMsgPtr reply, uint8_t deviceId) {
    const UsbipHeader& command = pending.command;
    const ProtocolMsg* m = reply.get();
    // The packet count comes from the kernel's descriptors, not from the reply. It fixes where the
    // data start: with 3 packets, 45 + 12*3 = 81.
    std::vector<IsoPacket> packets = packetsOf(pending.isoDescriptors);
    const uint64_t n = packets.size();
    const int32_t result = msgI32(m, ISO_ACK_RESULT);
    const uint64_t dataAt = ISO_ACK_PACKETS + ISO_ACK_PACKET_SIZE * n;
    const uint64_t region = carriedAfter(m, dataAt);
    // What may go back in all: the kernel's buffer, and for IN the data carried.
    uint64_t budget = command.transferBufferLength();
    if (!command.isOut())
        budget = std::min(budget, region);

    uint64_t requestedSum = 0;
    uint64_t reportedSum = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const size_t entry = ISO_ACK_PACKETS + ISO_ACK_PACKET_SIZE * i;
        // A packet's status is always taken, but a negative overall result empties every packet. A
        // reported length is capped at the packet's requested length.
        packets[i].status = msgI32(m, entry + 8);
        packets[i].actual =
            result < 0 ? 0 : clampLength(msgI32(m, entry + 4), packets[i].requested);
        requestedSum += packets[i].requested;
        reportedSum += packets[i].actual;
    }
    // The hub sends a packet's data either packed behind the previous one,
    // or at the sum of the requested lengths before it (then the region
    // holds exactly all requested bytes). USB/IP wants them packed.
    const bool spread = !command.isOut() && region == requestedSum && requestedSum != reportedSum;

    UsbipOutput out;
    uint64_t total = 0;
    uint64_t requestedBefore = 0;
    for (IsoPacket& packet : packets) {
        // total never passes budget, because every actual is cut to room. In the spread layout, a
        // packet also cannot run past the region's end from its requested offset.
        uint64_t room = budget - total;
        if (spread)
            room = std::min(room, requestedBefore < region ? region - requestedBefore : 0);
        packet.actual = std::min(packet.actual, room);
        if (!command.isOut() && packet.actual > 0) {
            // Adjacent ranges are merged, so packed data become a single range.
            const uint64_t at = dataAt + (spread ? requestedBefore : total);
            if (!out.dataRanges.empty() &&
                out.dataRanges.back().first + out.dataRanges.back().second == at)
                out.dataRanges.back().second += static_cast<size_t>(packet.actual);
            else
                out.dataRanges.emplace_back(static_cast<size_t>(at),
                                            static_cast<size_t>(packet.actual));
        }
        // After the cuts, total is exactly the sum of the actual lengths written to the
        // descriptors.
        total += packet.actual;
        requestedBefore += packet.requested;
    }

    UsbipHeader header = retSubmitFor(command, deviceId);
    setResult(header, result < 0 ? result : 0, total);
    header.words[UsbipHeader::START_FRAME] = msgU32(m, ISO_ACK_START_FRAME);
    header.words[UsbipHeader::NUMBER_OF_PACKETS] = static_cast<uint32_t>(n);
    // For a RET_SUBMIT this word holds error_count.
    header.words[UsbipHeader::INTERVAL_OR_ERRORS] = msgU32(m, ISO_ACK_ERROR_COUNT);
    out.what = "RET_SUBMIT (ISO_ACK)";
    out.header = header.encode();
    out.trailer = isoDescriptorsOf(packets);
    if (!out.dataRanges.empty())
        out.source = std::move(reply);
    return out;
}

// The smallest payload that holds a reply's own fields.
uint64_t fieldsEndOf(uint8_t type, uint64_t packets) {
    // A control ack needs its fields up to the data offset, and an iso ack needs one 12-byte entry
    // per packet. Other types need one 32-bit word after the protocol header.
    switch (type) {
        case MSG_CONTROL_ACK:
            return CONTROL_ACK_DATA;
        case MSG_ISO_ACK:
            return ISO_ACK_PACKETS + ISO_ACK_PACKET_SIZE * packets;
        default:
            return PROTOCOL_HEADER_SIZE + 4;
    }
}

}  // namespace

// forward records this as the PendingUrb's replyType. Request types with no reply, such as a
// cancel, give 0.
uint8_t UsbipReplyTranslator::replyTypeFor(uint8_t requestType) {
    switch (requestType) {
        case MSG_CONTROL_REQUEST:
            return MSG_CONTROL_ACK;
        case MSG_BULK_INT_REQUEST:
            return MSG_BULK_INT_ACK;
        case MSG_CLEAR_HALT:
            return MSG_CLEAR_HALT_ACK;
        case MSG_ISO_REQUEST:
            return MSG_ISO_ACK;
        default:
            return 0;
    }
}

UsbipOutput UsbipReplyTranslator::translateToUSBIP(const PendingUrb& pending, ProtocolMsgPtr reply,
                                                   uint8_t deviceId) {
    const uint8_t type = msgType(reply.get());
    // The count comes from the pending command, so a reply with fewer packet entries fails the
    // size check.
    const uint64_t packets = pending.isoDescriptors.size() / USBIP_ISO_DESCRIPTOR_SIZE;
    // A short reply completes the command with -EPROTO, and every isochronous packet gets that
    // same status.
    if (msgSize(reply.get()) < fieldsEndOf(type, packets))
        return errorAnswer(pending.command, pending.isoDescriptors, deviceId, -EPROTO);
    switch (type) {
        case MSG_CONTROL_ACK:
        case MSG_BULK_INT_ACK:
            return controlOrBulkAnswer(pending, std::move(reply), deviceId);
        case MSG_ISO_ACK:
            return isoAnswer(pending, std::move(reply), deviceId);
        // Every other type is answered as a clear-halt ack: its status and no data.
        default: {
            UsbipHeader header = retSubmitFor(pending.command, deviceId);
            setResult(header, msgI32(reply.get(), CLEAR_HALT_ACK_STATUS), 0);
            UsbipOutput out;
            out.what = "RET_SUBMIT (CLEAR_HALT ACK)";
            out.header = header.encode();
            return out;
        }
    }
}

UsbipOutput UsbipReplyTranslator::errorAnswer(const UsbipHeader& command,
                                              const std::vector<uint8_t>& isoDescriptors,
                                              uint8_t deviceId, int32_t status) {
    // The packet count is 0 unless the command was isochronous. With status 0 this is an empty
    // success, as sent for SET_ADDRESS.
    UsbipHeader header = retSubmitFor(command, deviceId);
    setResult(header, status, 0);
    std::vector<IsoPacket> packets = packetsOf(isoDescriptors);
    for (IsoPacket& packet : packets)
        packet.status = status;
    header.words[UsbipHeader::NUMBER_OF_PACKETS] = static_cast<uint32_t>(packets.size());
    UsbipOutput out;
    out.header = header.encode();
    out.trailer = isoDescriptorsOf(packets);
    return out;
}

std::optional<uint8_t> UsbipReplyTranslator::configurationSetBy(const PendingUrb& pending,
                                                                const ProtocolMsg* reply) {
    const UsbipHeader& command = pending.command;
    // msgHas guards the status read, because this reply has not been through translateToUSBIP's
    // size check.
    if (msgType(reply) != MSG_CONTROL_ACK || !msgHas(reply, CONTROL_ACK_STATUS, 4) ||
        msgI32(reply, CONTROL_ACK_STATUS) != 0)
        return std::nullopt;
    // Only a standard, device-recipient, host-to-device request with no data stage is accepted.
    // The configuration value is the low byte of wValue.
    if (command.bmRequestType() != 0 || command.bRequest() != SET_CONFIGURATION ||
        command.wIndex() != 0 || command.wLength() != 0)
        return std::nullopt;
    return static_cast<uint8_t>(command.wValue());
}
