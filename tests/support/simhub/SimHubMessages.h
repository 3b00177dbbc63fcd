#pragma once
// The messages a hub sends, laid out as the client reads them.

#include <string>

#include "hub/ProtocolMsg.h"
#include "tests/support/simhub/SimHubOptions.h"

namespace simhub {

ProtocolMsgPtr buildLoginReply(const SimHubOptions& options);
ProtocolMsgPtr buildHeaderOnly(uint8_t type);
ProtocolMsgPtr buildDeviceInfo(const SimDevice& device);
ProtocolMsgPtr buildGroupInfo(const SimGroup& group);
// `name`: the device's name, which a hub sends with the bind it grants.
ProtocolMsgPtr buildDeviceBindAck(uint32_t address, int32_t result, const std::string& name = "");
ProtocolMsgPtr buildDeviceUnbindAck(uint32_t address, int32_t result);
ProtocolMsgPtr buildGroupBindAck(uint8_t group, int32_t result);
ProtocolMsgPtr buildGroupUnbindAck(uint8_t group, int32_t result);
ProtocolMsgPtr buildServerNotice(const std::string& text);
// A message for the user in a box of its own.
ProtocolMsgPtr buildServerMessage(const std::string& text);
ProtocolMsgPtr buildDevicePasswordAck(uint32_t address);
// A text of exactly `bytes` bytes: `head`, then digits ("0123456789" over
// and over); `head` cut where it is longer.
std::string filledText(const std::string& head, size_t bytes);
// The longest text a server message or a notice can carry.
constexpr uint32_t MAX_SIM_TEXT = MAX_MESSAGE_SIZE - PROTOCOL_HEADER_SIZE - 33;
// The 32 lower-case hexadecimal characters of the MD5 of a password, as
// MSG_DEVICE_PASSWORD carries them.
std::string passwordDigestHex(const std::string& password);

// Offsets of the login reply, shared with the tests that read it.
namespace login_reply {
constexpr size_t PROTOCOL_VERSION = 33;
constexpr size_t SERVER_NAME = 34;
constexpr size_t SERVER_SERIAL = 162;
constexpr size_t SERIAL_SIZE = 37;
constexpr size_t UUID = 201;
constexpr size_t SERVER_MAJOR = 217;
constexpr size_t REMOTE_ADMIN = 220;
constexpr size_t MODEL_NAME = 221;
constexpr size_t INTERFACE_NAME = 477;
constexpr size_t SERVER_ERROR = 751;
constexpr size_t BUILD_STRING = 755;
}  // namespace login_reply

// The client's login as the hub reads it: its client id.
namespace login_request {
constexpr size_t CLIENT_ID = 33;
constexpr size_t CLIENT_ID_SIZE = 64;
}  // namespace login_request

}  // namespace simhub
