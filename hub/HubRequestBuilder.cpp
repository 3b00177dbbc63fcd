/*
 * Builds the zero-filled request messages sent to a hub. Requests that carry only an address use
 * the header alone (headerOnly), enciphered administration blocks are copied unchanged behind the
 * header (opaqueBlock), and the rest write fixed fields from offset 33. A builder returns null
 * when newProtocolMsg returns none or when the input cannot be carried.
 */
#include "hub/HubRequestBuilder.h"

#include <openssl/evp.h>

#include <cstdio>

namespace {

constexpr uint32_t POWER_PORT_PAYLOAD = 4;
constexpr uint32_t IGNORE_DEVICE_PAYLOAD = 4;
constexpr uint32_t DEVICE_PASSWORD_PAYLOAD = 32;
// This is the MD5 digest length; two hex characters per byte make 16 bytes fill
// DEVICE_PASSWORD_PAYLOAD's 32.
constexpr unsigned MD5_BYTES = 16;

ProtocolMsgPtr headerOnly(uint8_t type, uint32_t address) {
    ProtocolMsgPtr msg(newProtocolMsg(type, 0));
    if (msg)
        setMsgAddress(msg.get(), address);
    return msg;
}

ProtocolMsgPtr opaqueBlock(uint8_t type, const uint8_t* data, uint32_t size) {
    if (size > MAX_OPAQUE_BLOCK)
        return nullptr;
    ProtocolMsgPtr msg(newProtocolMsg(type, size));
    // With size 0 nothing is copied, so data is never read and may be null.
    if (msg && size != 0)
        setMsgBytes(msg.get(), PROTOCOL_HEADER_SIZE, data, size);
    return msg;
}

}  // namespace

ProtocolMsgPtr makeDeviceBindMsg(uint32_t address) {
    return headerOnly(MSG_DEVICE_BIND, address);
}

ProtocolMsgPtr makeDeviceUnbindMsg(uint32_t address) {
    return headerOnly(MSG_DEVICE_UNBIND, address);
}

ProtocolMsgPtr makeGroupBindMsg(uint32_t group) {
    // Group 256 or above gives null, not a request whose number has been cut to one byte.
    return group > MAX_HUB_GROUP ? nullptr : headerOnly(MSG_GROUP_BIND, group);
}

ProtocolMsgPtr makeGroupUnbindMsg(uint32_t group) {
    return group > MAX_HUB_GROUP ? nullptr : headerOnly(MSG_GROUP_UNBIND, group);
}

ProtocolMsgPtr makePowerPortMsg(uint32_t port, uint8_t on) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_POWER_PORT, POWER_PORT_PAYLOAD));
    if (!msg)
        return nullptr;
    setMsgAddress(msg.get(), port);
    setMsgU32(msg.get(), 33, on);
    return msg;
}

ProtocolMsgPtr makeRemoteExecMsg(const uint8_t* data, uint32_t size) {
    return opaqueBlock(MSG_REMOTE_EXEC, data, size);
}

ProtocolMsgPtr makeSetAdminPasswordMsg(const uint8_t* data, uint32_t size) {
    return opaqueBlock(MSG_SET_ADMIN_PASSWORD, data, size);
}

ProtocolMsgPtr makeIgnoreDeviceMsg(uint16_t idVendor, uint16_t idProduct) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_IGNORE_DEVICE, IGNORE_DEVICE_PAYLOAD));
    if (!msg)
        return nullptr;
    setMsgU16(msg.get(), 33, idVendor);
    setMsgU16(msg.get(), 35, idProduct);
    return msg;
}

ProtocolMsgPtr makeDevicePasswordMsg(uint32_t address, const wxString& password) {
    const wxScopedCharBuffer utf8 = password.utf8_str();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // An empty password is digested like any other; only a failed digest, or one of another
    // length, gives null.
    if (EVP_Digest(utf8.data(), utf8.length(), digest, &digestLength, EVP_md5(), nullptr) != 1 ||
        digestLength != MD5_BYTES) {
        return nullptr;
    }
    ProtocolMsgPtr msg(newProtocolMsg(MSG_DEVICE_PASSWORD, DEVICE_PASSWORD_PAYLOAD));
    if (!msg)
        return nullptr;
    setMsgAddress(msg.get(), address);
    char hex[3];
    for (unsigned i = 0; i < MD5_BYTES; ++i) {
        // Each byte becomes two lower-case hex characters: byte 0 lands at 33 and 34, byte 15 at
        // 63 and 64. The third char of hex only holds snprintf's terminating zero and is not
        // copied.
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        setMsgBytes(msg.get(), 33 + 2 * i, hex, 2);
    }
    return msg;
}

bool hubSupportsIgnoreDevice(uint8_t major, uint8_t minor, uint8_t revision) {
    // Versions are compared in order major, minor, revision: 2.4.2 gives false, while 2.4.3, 2.5.0
    // and any 3.x give true.
    return major > 2 || (major == 2 && minor > 4) || (major == 2 && minor == 4 && revision > 2);
}
