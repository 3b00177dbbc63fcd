#pragma once
// One hub message: a single heap block of a 33-byte header followed by
// `payloadLength` payload bytes. The same block travels from the hub stream
// to the protocol handler and on to the client driver; it has exactly one
// owner at a time, a ProtocolMsgPtr (core/ProtocolMsgPtr.h), and whoever
// holds it last frees it by letting it go. Calls that only look at a message
// take a const ProtocolMsg*.
//
// The block is only ever reached through the accessors below, which read
// little-endian fields at any offset and never outside the message.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ProtocolMsgPtr.h"

// Header layout.
constexpr uint32_t PROTOCOL_HEADER_SIZE = 33;
constexpr size_t MSG_OFFSET_TYPE = 0;
constexpr size_t MSG_OFFSET_TRANSFER_TIMEOUT = 1;
constexpr size_t MSG_OFFSET_CONTEXT1 = 5;
constexpr size_t MSG_OFFSET_CONTEXT2 = 9;
constexpr size_t MSG_OFFSET_CONTEXT3 = 13;
constexpr size_t MSG_OFFSET_TAG = 17;
constexpr size_t MSG_OFFSET_ADDRESS = 25;
constexpr size_t MSG_OFFSET_PAYLOAD_LENGTH = 29;

// The largest message (and the largest compressed body) either side accepts.
constexpr uint32_t MAX_MESSAGE_SIZE = 0x900000;

enum ProtocolMsgType : uint8_t {
    MSG_LOGIN = 1,
    MSG_LOGIN_REPLY = 2,
    MSG_HUB_LOGIN_ACK = 5,
    MSG_DRIVER_STOP = 6,
    MSG_DRIVER_NOOP = 7,
    MSG_DEVICE_UNBIND_ACK = 8,
    MSG_LOGIN_COMPLETE = 11,
    MSG_PING = 12,
    MSG_PING_REPLY = 13,
    MSG_TIME_REQUEST = 14,
    MSG_CONTROL_REQUEST = 16,
    MSG_CONTROL_ACK = 17,
    MSG_TIME_REPLY = 18,
    MSG_DEVICE_INFO = 19,
    MSG_BULK_INT_REQUEST = 21,
    MSG_BULK_INT_ACK = 22,
    MSG_DRIVER_REQUEST_23 = 23,
    MSG_DRIVER_REPLY_24 = 24,
    MSG_DRIVER_REQUEST_25 = 25,
    MSG_DRIVER_REPLY_26 = 26,
    MSG_SERVER_NOTICE = 27,
    MSG_DEVICE_BIND = 28,
    MSG_CLEAR_HALT = 29,
    MSG_CLEAR_HALT_ACK = 30,
    MSG_DRIVER_REQUEST_31 = 31,
    MSG_DRIVER_REPLY_32 = 32,
    MSG_CANCEL_ENDPOINT = 33,
    MSG_CANCEL_ENDPOINT_ACK = 34,
    MSG_DRIVER_REPLY_35 = 35,
    MSG_DRIVER_REQUEST_36 = 36,
    MSG_DRIVER_REPLY_37 = 37,
    MSG_DEVICE_UNBIND = 38,
    MSG_ISO_REQUEST = 39,
    MSG_ISO_ACK = 40,
    MSG_CONNECTION_CLOSED = 41,
    MSG_DEVICE_BIND_ACK = 42,
    MSG_SERVER_CONFIG_CHANGE = 44,
    MSG_SERVER_MESSAGE = 48,
    MSG_POWER_PORT = 51,
    MSG_POWER_PORT_ACK = 52,
    MSG_DRIVER_REQUEST_53 = 53,
    MSG_DRIVER_REQUEST_54 = 54,
    MSG_DRIVER_RELEASE_BUFFER = 56,
    MSG_START_SERVER_ADMIN = 58,
    MSG_REMOTE_EXEC = 59,
    MSG_REMOTE_EXEC_RESPONSE = 60,
    MSG_DRIVER_REQUEST_61 = 61,
    MSG_DRIVER_REPLY_62 = 62,
    MSG_IGNORE_DEVICE = 63,
    MSG_DEVICE_PASSWORD = 68,
    MSG_DEVICE_PASSWORD_ACK = 69,
    MSG_SET_ADMIN_PASSWORD = 71,
    MSG_GROUP_INFO = 78,
    MSG_GROUP_BIND = 79,
    MSG_GROUP_BIND_ACK = 80,
    MSG_GROUP_UNBIND = 81,
    MSG_GROUP_UNBIND_ACK = 82,
    MSG_ISO_ACK_COMPACT = 83,
    MSG_ISO_REQUEST_V2 = 84,
};

// A zero-filled message of the type with room for payloadLength bytes, its
// `payloadLength` field set; null when it would exceed MAX_MESSAGE_SIZE or
// memory is short.
ProtocolMsgPtr newProtocolMsg(uint8_t type, uint32_t payloadLength);
// A message holding a copy of `size` bytes (at least the header); null when
// the bytes cannot be a message.
ProtocolMsgPtr copyProtocolMsg(const uint8_t* bytes, size_t size);
// A block for a message of `size` bytes (from the header's size to
// MAX_MESSAGE_SIZE), its bytes not set: a message read straight into its
// own block. Null when memory is short or the size is no message's.
ProtocolMsgPtr allocProtocolMsg(size_t size);
// Owns a block from malloc that holds a whole message (null stays null).
inline ProtocolMsgPtr adoptProtocolMsg(void* block) {
    return ProtocolMsgPtr(static_cast<ProtocolMsg*>(block));
}
// The message moved into a block of `size` bytes: the bytes it had up to
// that size stay, bytes added are zero, and its `payloadLength` field is
// left to the caller. Null when memory is short; the message is then freed.
ProtocolMsgPtr resizeProtocolMsg(ProtocolMsgPtr msg, size_t size);

inline uint8_t* msgBytes(ProtocolMsg* msg) {
    return reinterpret_cast<uint8_t*>(msg);
}
inline const uint8_t* msgBytes(const ProtocolMsg* msg) {
    return reinterpret_cast<const uint8_t*>(msg);
}

// Header fields.
uint8_t msgType(const ProtocolMsg* msg);
void setMsgType(ProtocolMsg* msg, uint8_t type);
uint32_t msgPayloadLength(const ProtocolMsg* msg);
// 33 + payloadLength, in 64 bits so that no length can wrap.
uint64_t msgSize(const ProtocolMsg* msg);
uint64_t msgTag(const ProtocolMsg* msg);
void setMsgTag(ProtocolMsg* msg, uint64_t tag);
uint32_t msgAddress(const ProtocolMsg* msg);
void setMsgAddress(ProtocolMsg* msg, uint32_t address);

// Whether [offset, offset + size) lies inside the message.
bool msgHas(const ProtocolMsg* msg, uint64_t offset, uint64_t size);

// Fields at an offset from the start of the message. A read that would reach
// past the message's end yields 0; a write there changes nothing.
uint8_t msgU8(const ProtocolMsg* msg, size_t offset);
uint16_t msgU16(const ProtocolMsg* msg, size_t offset);
uint32_t msgU32(const ProtocolMsg* msg, size_t offset);
int32_t msgI32(const ProtocolMsg* msg, size_t offset);
uint64_t msgU64(const ProtocolMsg* msg, size_t offset);
void setMsgU8(ProtocolMsg* msg, size_t offset, uint8_t value);
void setMsgU16(ProtocolMsg* msg, size_t offset, uint16_t value);
void setMsgU32(ProtocolMsg* msg, size_t offset, uint32_t value);
void setMsgU64(ProtocolMsg* msg, size_t offset, uint64_t value);
// Copies bytes into the message; nothing is written past its end.
void setMsgBytes(ProtocolMsg* msg, size_t offset, const void* bytes, size_t size);

// The one reader of fixed-size text fields: the bytes from offset up to the
// first zero byte, the field's end or the message's end, whichever comes
// first. A hub need not terminate a text that fills its field.
std::string msgTextField(const ProtocolMsg* msg, size_t offset, size_t fieldSize);
// The same field decoded as UTF-8; a text that is not valid UTF-8 is empty.
wxString msgUtf8Field(const ProtocolMsg* msg, size_t offset, size_t fieldSize);
// Writes a text into a fixed-size field: at most fieldSize - 1 bytes, so the
// field always ends with a zero byte.
void setMsgTextField(ProtocolMsg* msg, size_t offset, size_t fieldSize, const std::string& text);
