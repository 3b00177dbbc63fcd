/*
 * Builds each message a simulated hub sends: newProtocolMsg allocates it with its payload length,
 * and setters write fields at fixed byte offsets counted from the message's start, header
 * included. Bytes no setter writes are left as newProtocolMsg made them. Two helpers make test
 * data: filledText for texts of an exact length, and passwordDigestHex for the digest a password
 * request carries.
 */
#include "tests/support/simhub/SimHubMessages.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

namespace simhub {

namespace {
constexpr uint32_t DEVICE_INFO_PAYLOAD = 500;
constexpr uint32_t GROUP_INFO_PAYLOAD = 221;
constexpr uint32_t DEVICE_BIND_ACK_PAYLOAD = 65878;
constexpr uint32_t DESCRIPTOR_BYTES = 65553;
}  // namespace

ProtocolMsgPtr buildHeaderOnly(uint8_t type) {
    return ProtocolMsgPtr(newProtocolMsg(type, 0));
}

ProtocolMsgPtr buildLoginReply(const SimHubOptions& o) {
    using namespace login_reply;
    // The payload length comes from the options, so a test chooses the reply's length, while the
    // fields keep the login_reply offsets.
    ProtocolMsgPtr msg(newProtocolMsg(MSG_LOGIN_REPLY, o.loginReplyPayloadLength));
    ProtocolMsg* m = msg.get();
    setMsgU8(m, PROTOCOL_VERSION, o.protocolVersion);
    setMsgTextField(m, SERVER_NAME, 128, o.name);
    // The serial fills its field without a terminator when it is 37 bytes.
    setMsgBytes(m, SERVER_SERIAL, o.serial.data(), std::min(o.serial.size(), SERIAL_SIZE));
    setMsgBytes(m, UUID, o.uuid.data(), o.uuid.size());
    setMsgU8(m, SERVER_MAJOR, o.major);
    setMsgU8(m, SERVER_MAJOR + 1, o.minor);
    setMsgU8(m, SERVER_MAJOR + 2, o.revision);
    setMsgU8(m, REMOTE_ADMIN, o.remoteAdmin ? 1 : 0);
    setMsgTextField(m, MODEL_NAME, 256, o.model);
    setMsgTextField(m, INTERFACE_NAME, 256, o.interfaceName);
    // The signed error is stored as its unsigned bit pattern, so -1 goes out as 0xFFFFFFFF.
    setMsgU32(m, SERVER_ERROR, static_cast<uint32_t>(o.serverError));
    setMsgTextField(m, BUILD_STRING, 80, o.buildString);
    return msg;
}

ProtocolMsgPtr buildDeviceInfo(const SimDevice& d) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_DEVICE_INFO, DEVICE_INFO_PAYLOAD));
    ProtocolMsg* m = msg.get();
    setMsgU16(m, 33, d.idVendor);
    setMsgU16(m, 35, d.idProduct);
    setMsgTextField(m, 37, 64, d.vendor);
    setMsgTextField(m, 101, 64, d.product);
    setMsgU32(m, 165, d.address);
    setMsgU8(m, 169, d.group);
    setMsgU8(m, 170, d.state);
    setMsgBytes(m, 171, d.holder.uuid.data(), d.holder.uuid.size());
    setMsgBytes(m, 187, d.holder.ip.data(), d.holder.ip.size());
    setMsgTextField(m, 191, 64, d.nickname);
    setMsgU8(m, 255, 1);  // one configuration with one interface
    setMsgU8(m, 256, 1);
    setMsgTextField(m, 260, 64, d.holder.clientId);
    setMsgTextField(m, 340, 128, d.serial);
    setMsgTextField(m, 468, 64, d.holder.hostname);
    return msg;
}

ProtocolMsgPtr buildGroupInfo(const SimGroup& g) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_GROUP_INFO, GROUP_INFO_PAYLOAD));
    ProtocolMsg* m = msg.get();
    setMsgU8(m, 33, g.group);
    setMsgU8(m, 34, g.state);
    setMsgBytes(m, 35, g.holder.uuid.data(), g.holder.uuid.size());
    setMsgBytes(m, 51, g.holder.ip.data(), g.holder.ip.size());
    setMsgTextField(m, 71, 64, g.holder.hostname);
    setMsgTextField(m, 135, 50, g.nickname);
    setMsgTextField(m, 185, 64, g.holder.clientId);
    setMsgU32(m, 249, g.portmask);
    return msg;
}

ProtocolMsgPtr buildDeviceBindAck(uint32_t address, int32_t result, const std::string& name) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_DEVICE_BIND_ACK, DEVICE_BIND_ACK_PAYLOAD));
    ProtocolMsg* m = msg.get();
    setMsgAddress(m, address);
    setMsgU32(m, 33, static_cast<uint32_t>(result));
    setMsgU8(m, 37, 2);  // high speed
    // An 18-byte device descriptor at the start of the descriptor area.
    const uint8_t descriptor[18] = {18,   1,    0x00, 0x02, 0, 0, 0, 64, 0x34,
                                    0x12, 0x78, 0x56, 0,    1, 1, 2, 3,  1};
    // The descriptor fills the first 18 bytes of a DESCRIPTOR_BYTES area starting at 38; this
    // check guards only that it fits.
    static_assert(sizeof descriptor <= DESCRIPTOR_BYTES, "descriptor area");
    setMsgBytes(m, 38, descriptor, sizeof descriptor);
    // The rest of the payload, after the descriptor area.
    constexpr size_t nameAt = 38 + DESCRIPTOR_BYTES;
    // The name field starts at 38 + 65553 = 65591 and runs to the message's end,
    // PROTOCOL_HEADER_SIZE + 65878 - 65591 = PROTOCOL_HEADER_SIZE + 287 bytes.
    setMsgTextField(m, nameAt, PROTOCOL_HEADER_SIZE + DEVICE_BIND_ACK_PAYLOAD - nameAt, name);
    return msg;
}

ProtocolMsgPtr buildDeviceUnbindAck(uint32_t address, int32_t result) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_DEVICE_UNBIND_ACK, 4));
    setMsgAddress(msg.get(), address);
    setMsgU32(msg.get(), 33, static_cast<uint32_t>(result));
    return msg;
}

ProtocolMsgPtr buildGroupBindAck(uint8_t group, int32_t result) {
    // Seven payload bytes: the result at 33 to 36 and the group at 39, with 37 and 38 not written;
    // the group unbind acknowledgement puts its group at 37 in five bytes instead.
    ProtocolMsgPtr msg(newProtocolMsg(MSG_GROUP_BIND_ACK, 7));
    setMsgU32(msg.get(), 33, static_cast<uint32_t>(result));
    setMsgU8(msg.get(), 39, group);
    return msg;
}

ProtocolMsgPtr buildGroupUnbindAck(uint8_t group, int32_t result) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_GROUP_UNBIND_ACK, 5));
    setMsgU32(msg.get(), 33, static_cast<uint32_t>(result));
    setMsgU8(msg.get(), 37, group);
    return msg;
}

ProtocolMsgPtr buildServerNotice(const std::string& text) {
    // The payload is one byte longer than the text, leaving the byte after it for the text's end;
    // only text.size() bytes are written.
    ProtocolMsgPtr msg(newProtocolMsg(MSG_SERVER_NOTICE, static_cast<uint32_t>(text.size() + 1)));
    setMsgBytes(msg.get(), 33, text.data(), text.size());
    return msg;
}

ProtocolMsgPtr buildServerMessage(const std::string& text) {
    // 32 bytes the client does not read, then the text and its end.
    ProtocolMsgPtr msg(
        newProtocolMsg(MSG_SERVER_MESSAGE, static_cast<uint32_t>(32 + text.size() + 1)));
    // 65 is 33 plus the 32 unread bytes, matching the payload length of 32 + size + 1.
    setMsgBytes(msg.get(), 65, text.data(), text.size());
    return msg;
}

ProtocolMsgPtr buildDevicePasswordAck(uint32_t address) {
    ProtocolMsgPtr msg = buildHeaderOnly(MSG_DEVICE_PASSWORD_ACK);
    setMsgAddress(msg.get(), address);
    return msg;
}

std::string filledText(const std::string& head, size_t bytes) {
    // A head longer than bytes is cut: "Server message 1 " with bytes 6 gives "Server"; with head
    // "Notice 1 " (9 bytes) and bytes 20, the loop appends "01234567890".
    std::string text = head.substr(0, bytes);
    text.reserve(bytes);
    // Whole runs of the digits at a time: megabytes are made in a moment
    // even in a build without optimisation.
    std::string digits;
    for (int i = 0; i < 6400; ++i)
        digits.push_back(static_cast<char>('0' + i % 10));
    while (text.size() < bytes)
        text.append(digits, 0, std::min(digits.size(), bytes - text.size()));
    return text;
}

std::string passwordDigestHex(const std::string& password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // MD5 yields 16 bytes in length, each becoming two lower-case hex digits, 32 characters in
    // all; pair holds the two digits and snprintf's terminator.
    EVP_Digest(password.data(), password.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace simhub
