/*
 * Builds the hub requests for the kernel's USB/IP commands. newRequest sizes each message, refuses
 * payloads over MAX_MESSAGE_SIZE, and stamps the timeout, tag and address. Each maker then writes
 * its type's fields at fixed payload offsets. dataOffset recomputes from a finished request where
 * the OUT data follow those fields, so it must agree with the sizes the makers pass.
 */
#include "usb/TransferRequestBuilder.h"

#include "usb/BigEndian.h"

namespace {

// Bytes of fixed fields before the OUT data. An isochronous request adds one entry per packet.
constexpr uint32_t CONTROL_FIELDS = 16;
constexpr uint32_t BULK_FIELDS = 13;
constexpr uint32_t ISO_FIELDS = 17;
constexpr uint32_t ISO_PACKET_ENTRY = 12;

ProtocolMsgPtr newRequest(uint8_t type, const UsbipHeader& command, uint32_t address,
                          uint64_t payloadLength, uint32_t timeout) {
    if (payloadLength > MAX_MESSAGE_SIZE)
        return nullptr;
    ProtocolMsgPtr msg(newProtocolMsg(type, static_cast<uint32_t>(payloadLength)));
    if (!msg)
        return nullptr;
    setMsgU32(msg.get(), MSG_OFFSET_TRANSFER_TIMEOUT, timeout);
    // The seqnum as tag lets the reply complete the matching pending URB.
    setMsgTag(msg.get(), command.seqnum());
    setMsgAddress(msg.get(), address);
    return msg;
}

}  // namespace

ProtocolMsgPtr TransferRequestBuilder::makeControlRequest(const UsbipHeader& command,
                                                          uint32_t address, uint32_t outLength) {
    ProtocolMsgPtr msg = newRequest(MSG_CONTROL_REQUEST, command, address,
                                    uint64_t{CONTROL_FIELDS} + outLength, TRANSFER_TIMEOUT_MS);
    if (msg) {
        // Flags take four bytes here, but one byte in bulk and isochronous requests.
        setMsgU32(msg.get(), 37, hubFlags(command.transferFlags()));
        setMsgBytes(msg.get(), 41, command.setup.data(), command.setup.size());
    }
    return msg;
}

ProtocolMsgPtr TransferRequestBuilder::makeBulkIntRequest(const UsbipHeader& command,
                                                          uint32_t address, PipeType pipeType,
                                                          uint32_t outLength) {
    ProtocolMsgPtr msg = newRequest(MSG_BULK_INT_REQUEST, command, address,
                                    uint64_t{BULK_FIELDS} + outLength, TRANSFER_TIMEOUT_MS);
    if (msg) {
        setMsgU32(msg.get(), 33, command.endpointAddress());
        setMsgU8(msg.get(), 37, static_cast<uint8_t>(hubFlags(command.transferFlags())));
        setMsgU32(msg.get(), 38, static_cast<uint32_t>(pipeType));
        setMsgU32(msg.get(), 42, command.transferBufferLength());
    }
    return msg;
}

ProtocolMsgPtr TransferRequestBuilder::makeIsoRequest(const UsbipHeader& command, uint32_t address,
                                                      const std::vector<uint8_t>& isoDescriptors,
                                                      uint32_t outLength) {
    // Leftover bytes short of a whole descriptor are ignored. Four packets with 1024 OUT bytes
    // give a payload of 17 + 48 + 1024 = 1089 bytes.
    const uint64_t packets = isoDescriptors.size() / USBIP_ISO_DESCRIPTOR_SIZE;
    ProtocolMsgPtr msg =
        newRequest(MSG_ISO_REQUEST, command, address,
                   uint64_t{ISO_FIELDS} + ISO_PACKET_ENTRY * packets + outLength, 0);
    if (!msg)
        return nullptr;
    ProtocolMsg* m = msg.get();
    setMsgU32(m, 33, command.endpointAddress());
    setMsgU8(m, 37, static_cast<uint8_t>(hubFlags(command.transferFlags())));
    setMsgU32(m, 38, command.transferBufferLength());
    setMsgU32(m, 42, command.startFrame());
    setMsgU32(m, 46, static_cast<uint32_t>(packets));
    for (uint64_t i = 0; i < packets; ++i) {
        // The packet's length; its actual length and status stay 0.
        const uint8_t* descriptor = isoDescriptors.data() + i * USBIP_ISO_DESCRIPTOR_SIZE;
        // The length sits four bytes into each descriptor. For packet 2 it is read from descriptor
        // bytes 36 to 39 and written at offset 74.
        setMsgU32(m, static_cast<size_t>(50 + ISO_PACKET_ENTRY * i), readBE32(descriptor + 4));
    }
    return msg;
}

ProtocolMsgPtr TransferRequestBuilder::makeClearHalt(const UsbipHeader& command, uint32_t address) {
    ProtocolMsgPtr msg = newRequest(MSG_CLEAR_HALT, command, address, 4, 0);
    if (msg)
        setMsgU32(msg.get(), 33, command.wIndex());
    return msg;
}

ProtocolMsgPtr TransferRequestBuilder::makeCancelEndpoint(uint8_t endpointAddress,
                                                          uint32_t address) {
    // There is no command here, so no tag or timeout is set, unlike requests made through
    // newRequest.
    ProtocolMsgPtr msg(newProtocolMsg(MSG_CANCEL_ENDPOINT, 4));
    if (msg) {
        setMsgAddress(msg.get(), address);
        setMsgU32(msg.get(), 33, endpointAddress);
    }
    return msg;
}

size_t TransferRequestBuilder::dataOffset(const ProtocolMsg* request) {
    switch (msgType(request)) {
        case MSG_CONTROL_REQUEST:
            return PROTOCOL_HEADER_SIZE + CONTROL_FIELDS;
        case MSG_BULK_INT_REQUEST:
            return PROTOCOL_HEADER_SIZE + BULK_FIELDS;
        case MSG_ISO_REQUEST:
            // Uses the packet count stored at 46. With four packets that is the header plus 17
            // plus 48.
            return PROTOCOL_HEADER_SIZE + ISO_FIELDS + ISO_PACKET_ENTRY * msgU32(request, 46);
        default:
            // Other types have no room for data: the offset is the message's end.
            return static_cast<size_t>(msgSize(request));
    }
}
