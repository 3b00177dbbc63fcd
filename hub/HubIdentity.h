#pragma once
// Who a hub says it is: the fields of its MSG_LOGIN_REPLY, some of which a
// configuration change replaces later. Every text is bounded by its field.

#include <wx/string.h>

#include <array>
#include <cstdint>

#include "hub/ProtocolMsg.h"

struct HubIdentity {
    wxString serverName;
    wxString serverSerial;
    std::array<uint8_t, 16> uuid{};
    uint8_t serverMajor = 0;
    uint8_t serverMinor = 0;
    uint8_t serverRevision = 0;
    bool remoteAdmin = false;
    wxString modelName;
    wxString interfaceName;
    bool wayspotAvailable = false;
    bool wayspotEnabled = false;
    std::array<uint8_t, 16> wayspotId{};
    int32_t serverError = 0;
    wxString buildstring;
};

// The protocol version this client speaks.
constexpr uint8_t HUB_PROTOCOL_VERSION = 8;
// A reply must carry more than this many payload bytes.
constexpr uint32_t LOGIN_REPLY_MIN_PAYLOAD = 802;

// Reads a MSG_LOGIN_REPLY; false when it is too short or of another
// protocol version. serverName stays empty when the hub left it empty.
bool readLoginReply(const ProtocolMsg* reply, HubIdentity* out);

// MSG_LOGIN: the client id and the local host name, each cut to 63 UTF-8
// bytes, and the client's version. Null when memory is short.
ProtocolMsgPtr buildLoginMsg(const wxString& clientId, const wxString& hostName);
