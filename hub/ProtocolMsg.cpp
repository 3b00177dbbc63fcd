/*
 * Makes hub message blocks and reads and writes their little-endian fields. newProtocolMsg,
 * copyProtocolMsg and allocProtocolMsg only make blocks from the 33-byte header up to
 * MAX_MESSAGE_SIZE. The header accessors read fixed offsets directly. The offset accessors check
 * each access with msgHas against the size given by the header's payload length, so a message's
 * bounds are only as right as that field. newProtocolMsg and copyProtocolMsg make the field match
 * the block; resizeProtocolMsg leaves it to the caller.
 */
#include "hub/ProtocolMsg.h"

#include <cstdlib>
#include <cstring>

#include "hub/LittleEndian.h"

ProtocolMsgPtr allocProtocolMsg(size_t size) {
    if (size < PROTOCOL_HEADER_SIZE || size > MAX_MESSAGE_SIZE)
        return nullptr;
    return adoptProtocolMsg(std::malloc(size));
}

ProtocolMsgPtr newProtocolMsg(uint8_t type, uint32_t payloadLength) {
    // Summed in 64 bits: a payloadLength of 0xFFFFFFF0 gives a size past the maximum and a null
    // result, instead of wrapping to a small block.
    const uint64_t size = uint64_t{PROTOCOL_HEADER_SIZE} + payloadLength;
    if (size > MAX_MESSAGE_SIZE)
        return nullptr;
    // calloc zero-fills, so every header field but the type and the length starts at zero.
    ProtocolMsgPtr msg = adoptProtocolMsg(std::calloc(1, static_cast<size_t>(size)));
    if (!msg)
        return nullptr;
    msgBytes(msg.get())[MSG_OFFSET_TYPE] = type;
    writeLE32(msgBytes(msg.get()) + MSG_OFFSET_PAYLOAD_LENGTH, payloadLength);
    return msg;
}

ProtocolMsgPtr copyProtocolMsg(const uint8_t* bytes, size_t size) {
    if (size < PROTOCOL_HEADER_SIZE || size > MAX_MESSAGE_SIZE)
        return nullptr;
    // The length is read only after size is known to cover the header, and must describe the bytes
    // exactly: 40 bytes need a payloadLength of 7.
    if (uint64_t{PROTOCOL_HEADER_SIZE} + readLE32(bytes + MSG_OFFSET_PAYLOAD_LENGTH) != size) {
        return nullptr;
    }
    ProtocolMsgPtr msg = adoptProtocolMsg(std::malloc(size));
    if (!msg)
        return nullptr;
    std::memcpy(msgBytes(msg.get()), bytes, size);
    return msg;
}

ProtocolMsgPtr resizeProtocolMsg(ProtocolMsgPtr msg, size_t size) {
    // What the block holds now, read before realloc may move it.
    const uint64_t oldSize = msgSize(msg.get());
    void* moved = std::realloc(msgBytes(msg.get()), size);
    if (!moved)
        return nullptr;  // the old block is still msg's, and goes with it
    // The old block is gone: only the new one is owned from here on, with
    // the room the old one held in the hubs' bounds.
    const ProtocolMsgDeleter room = msg.get_deleter();
    (void)msg.release();
    ProtocolMsgPtr resized = adoptProtocolMsg(moved);
    resized.get_deleter() = room;
    // oldSize comes from the header: growing a 43-byte message to 60 zeroes the 17 bytes from
    // offset 43, while shrinking zeroes nothing.
    if (size > oldSize)
        std::memset(msgBytes(resized.get()) + oldSize, 0, static_cast<size_t>(size - oldSize));
    return resized;
}

// The header accessors check no bounds; they rely on every block holding at least the 33-byte
// header.
uint8_t msgType(const ProtocolMsg* msg) {
    return msgBytes(msg)[MSG_OFFSET_TYPE];
}

void setMsgType(ProtocolMsg* msg, uint8_t type) {
    msgBytes(msg)[MSG_OFFSET_TYPE] = type;
}

uint32_t msgPayloadLength(const ProtocolMsg* msg) {
    return readLE32(msgBytes(msg) + MSG_OFFSET_PAYLOAD_LENGTH);
}

uint64_t msgSize(const ProtocolMsg* msg) {
    return uint64_t{PROTOCOL_HEADER_SIZE} + msgPayloadLength(msg);
}

uint64_t msgTag(const ProtocolMsg* msg) {
    return readLE64(msgBytes(msg) + MSG_OFFSET_TAG);
}

void setMsgTag(ProtocolMsg* msg, uint64_t tag) {
    writeLE64(msgBytes(msg) + MSG_OFFSET_TAG, tag);
}

uint32_t msgAddress(const ProtocolMsg* msg) {
    return readLE32(msgBytes(msg) + MSG_OFFSET_ADDRESS);
}

void setMsgAddress(ProtocolMsg* msg, uint32_t address) {
    writeLE32(msgBytes(msg) + MSG_OFFSET_ADDRESS, address);
}

bool msgHas(const ProtocolMsg* msg, uint64_t offset, uint64_t size) {
    // offset and size come from callers, sometimes from hub data: add in 64
    // bits, each below 2^32, so the sum cannot wrap.
    if (offset > UINT32_MAX || size > UINT32_MAX)
        return false;
    // For a header-only message of 33 bytes, (29, 4) lies inside and (30, 4) does not.
    return offset + size <= msgSize(msg);
}

uint8_t msgU8(const ProtocolMsg* msg, size_t offset) {
    // An out-of-range read returns 0, the same as a stored zero; a caller that must tell them
    // apart checks msgHas first.
    return msgHas(msg, offset, 1) ? msgBytes(msg)[offset] : 0;
}

uint16_t msgU16(const ProtocolMsg* msg, size_t offset) {
    return msgHas(msg, offset, 2) ? readLE16(msgBytes(msg) + offset) : 0;
}

uint32_t msgU32(const ProtocolMsg* msg, size_t offset) {
    return msgHas(msg, offset, 4) ? readLE32(msgBytes(msg) + offset) : 0;
}

int32_t msgI32(const ProtocolMsg* msg, size_t offset) {
    // The bits are taken as they stand, so 0xFFFFFFFF reads as -1.
    return static_cast<int32_t>(msgU32(msg, offset));
}

uint64_t msgU64(const ProtocolMsg* msg, size_t offset) {
    return msgHas(msg, offset, 8) ? readLE64(msgBytes(msg) + offset) : 0;
}

void setMsgU8(ProtocolMsg* msg, size_t offset, uint8_t value) {
    if (msgHas(msg, offset, 1))
        msgBytes(msg)[offset] = value;
}

void setMsgU16(ProtocolMsg* msg, size_t offset, uint16_t value) {
    if (msgHas(msg, offset, 2))
        writeLE16(msgBytes(msg) + offset, value);
}

void setMsgU32(ProtocolMsg* msg, size_t offset, uint32_t value) {
    if (msgHas(msg, offset, 4))
        writeLE32(msgBytes(msg) + offset, value);
}

void setMsgU64(ProtocolMsg* msg, size_t offset, uint64_t value) {
    if (msgHas(msg, offset, 8))
        writeLE64(msgBytes(msg) + offset, value);
}

void setMsgBytes(ProtocolMsg* msg, size_t offset, const void* bytes, size_t size) {
    // A zero-length copy writes nothing and never reaches memcpy.
    if (size != 0 && msgHas(msg, offset, size))
        std::memcpy(msgBytes(msg) + offset, bytes, size);
}

std::string msgTextField(const ProtocolMsg* msg, size_t offset, size_t fieldSize) {
    const uint64_t end = msgSize(msg);
    // Returning here keeps end - offset positive before it is cast to size_t.
    if (offset >= end)
        return std::string();
    const size_t available = static_cast<size_t>(end - offset);
    // A 50-byte message read at offset 40 with a 32-byte field gives a limit of 10.
    const size_t limit = fieldSize < available ? fieldSize : available;
    const char* start = reinterpret_cast<const char*>(msgBytes(msg) + offset);
    const void* zero = std::memchr(start, 0, limit);
    const size_t length =
        zero ? static_cast<size_t>(static_cast<const char*>(zero) - start) : limit;
    return std::string(start, length);
}

wxString msgUtf8Field(const ProtocolMsg* msg, size_t offset, size_t fieldSize) {
    const std::string bytes = msgTextField(msg, offset, fieldSize);
    // wxString::FromUTF8 yields an empty text for invalid input.
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

void setMsgTextField(ProtocolMsg* msg, size_t offset, size_t fieldSize, const std::string& text) {
    // With fieldSize 0, fieldSize - 1 would wrap to the largest size_t.
    if (fieldSize == 0)
        return;
    // With fieldSize 8, a 10-character text writes 7 bytes and a zero at offset + 7; bytes after a
    // shorter text's zero stay as they were.
    const size_t length = text.size() < fieldSize - 1 ? text.size() : fieldSize - 1;
    setMsgBytes(msg, offset, text.data(), length);
    setMsgU8(msg, offset + length, 0);
}
