/*
 * Reads a hub's MSG_LOGIN_REPLY into a HubIdentity and builds this client's MSG_LOGIN, both
 * through ProtocolMsg field accessors at fixed offsets.
 */
#include "hub/HubIdentity.h"

#include <cstring>
#include <string>

#include "core/Product.h"

namespace {

// MSG_LOGIN_REPLY.
constexpr size_t PROTOCOL_VERSION = 33;
// Several fields lie back to back. The 128-byte name at 34 ends at 162, where the serial starts,
// and the two 256-byte names at 221 and 477 end at 733, where WAYSPOT_AVAILABLE begins.
constexpr size_t SERVER_NAME = 34;
constexpr size_t SERVER_NAME_SIZE = 128;
constexpr size_t SERVER_SERIAL = 162;
constexpr size_t SERVER_SERIAL_SIZE = 37;
constexpr size_t UUID = 201;
constexpr size_t SERVER_MAJOR = 217;
constexpr size_t SERVER_MINOR = 218;
constexpr size_t SERVER_REVISION = 219;
constexpr size_t REMOTE_ADMIN = 220;
constexpr size_t MODEL_NAME = 221;
constexpr size_t INTERFACE_NAME = 477;
constexpr size_t NAME_SIZE = 256;
constexpr size_t WAYSPOT_AVAILABLE = 733;
constexpr size_t WAYSPOT_ENABLED = 734;
constexpr size_t WAYSPOT_ID = 735;
constexpr size_t SERVER_ERROR = 751;
constexpr size_t BUILD_STRING = 755;
constexpr size_t BUILD_STRING_SIZE = 80;

// MSG_LOGIN.
constexpr uint32_t LOGIN_PAYLOAD = 160;
constexpr size_t CLIENT_ID = 33;
constexpr size_t HOST_NAME = 97;
constexpr size_t CLIENT_VERSION_FIELD = 161;
constexpr size_t TEXT_SIZE = 64;
constexpr size_t VERSION_SIZE = 32;

// Sixteen consecutive bytes from offset, in the form the uuid and wayspotId fields hold them.
std::array<uint8_t, 16> bytes16(const ProtocolMsg* msg, size_t offset) {
    std::array<uint8_t, 16> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = msgU8(msg, offset + i);
    return out;
}

// UTF-8 of a text; empty when the text has no UTF-8 form.
std::string utf8Of(const wxString& text) {
    // utf8_str may give a null buffer when the text has no UTF-8 form. That case becomes an empty
    // string, so the login field is written empty.
    const wxScopedCharBuffer buffer = text.utf8_str();
    return buffer.data() ? std::string(buffer.data(), buffer.length()) : std::string();
}

}  // namespace

bool readLoginReply(const ProtocolMsg* reply, HubIdentity* out) {
    // A reply shorter than LOGIN_REPLY_MIN_PAYLOAD, or not of HUB_PROTOCOL_VERSION, leaves out
    // untouched.
    if (msgPayloadLength(reply) < LOGIN_REPLY_MIN_PAYLOAD ||
        msgU8(reply, PROTOCOL_VERSION) != HUB_PROTOCOL_VERSION) {
        return false;
    }
    // An empty name field leaves whatever serverName out already held, while every other field is
    // overwritten.
    if (msgU8(reply, SERVER_NAME) != 0)
        out->serverName = msgUtf8Field(reply, SERVER_NAME, SERVER_NAME_SIZE);
    out->serverSerial = msgUtf8Field(reply, SERVER_SERIAL, SERVER_SERIAL_SIZE);
    out->uuid = bytes16(reply, UUID);
    out->serverMajor = msgU8(reply, SERVER_MAJOR);
    out->serverMinor = msgU8(reply, SERVER_MINOR);
    out->serverRevision = msgU8(reply, SERVER_REVISION);
    // Only a byte of exactly 1 sets remoteAdmin, while the two WAYSPOT flags take any non-zero
    // byte.
    out->remoteAdmin = msgU8(reply, REMOTE_ADMIN) == 1;
    out->modelName = msgUtf8Field(reply, MODEL_NAME, NAME_SIZE);
    out->interfaceName = msgUtf8Field(reply, INTERFACE_NAME, NAME_SIZE);
    out->wayspotAvailable = msgU8(reply, WAYSPOT_AVAILABLE) != 0;
    out->wayspotEnabled = msgU8(reply, WAYSPOT_ENABLED) != 0;
    out->wayspotId = bytes16(reply, WAYSPOT_ID);
    out->serverError = msgI32(reply, SERVER_ERROR);
    out->buildstring = msgUtf8Field(reply, BUILD_STRING, BUILD_STRING_SIZE);
    return true;
}

ProtocolMsgPtr buildLoginMsg(const wxString& clientId, const wxString& hostName) {
    // The three text fields are contiguous and fill the payload: 64 bytes at 33, 64 at 97 and 32
    // at 161, which make 160 bytes together.
    ProtocolMsgPtr msg = newProtocolMsg(MSG_LOGIN, LOGIN_PAYLOAD);
    if (!msg)
        return nullptr;
    setMsgTextField(msg.get(), CLIENT_ID, TEXT_SIZE, utf8Of(clientId));
    setMsgTextField(msg.get(), HOST_NAME, TEXT_SIZE, utf8Of(hostName));
    setMsgTextField(msg.get(), CLIENT_VERSION_FIELD, VERSION_SIZE, CLIENT_VERSION);
    return msg;
}
