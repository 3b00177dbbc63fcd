#pragma once
// The state of one hub connection at one moment. The Connection builds a new
// record for every change and posts it (EVT_CONNECTION_CHANGED); the model
// keeps the latest one per connection id. State 5 means the connection is
// closed.

#include <wx/string.h>

#include <array>
#include <cstdint>

#include "core/records/RecordField.h"
#include "core/records/StateRecord.h"

struct ConnectionFields {
    wxString serverName;
    wxString interfaceName;
    wxString modelName;
    wxString host;
    wxString serverSerial;
    uint8_t serverMajor = 0;
    uint8_t serverMinor = 0;
    uint8_t serverRevision = 0;
    bool remoteAdmin = false;
    int32_t port = 0;
    bool error = false;
    bool secure = false;
    uint16_t connectionId = 0;
    int32_t state = 0;
    int64_t connectedTime = 0;  // seconds since 1970, local time; 0 until connected
    std::array<uint8_t, 16> uuid{};
    std::array<uint8_t, 16> transportId{};
    bool wayspotAvailable = false;
    bool wayspotEnabled = false;
    std::array<uint8_t, 16> wayspotId{};
    int32_t serverError = 0;  // ServerError
    int32_t clientError = 0;  // ClientError
    wxString buildstring;
    wxString peer;
    wxString localName;
};

// Every field, in the order of the client-state document's "connection".
// clang-format off
inline constexpr auto kConnectionFields = std::make_tuple(
    recordField("connectionId", &ConnectionFields::connectionId),
    recordField("secure", &ConnectionFields::secure),
    recordField("serverMajor", &ConnectionFields::serverMajor),
    recordField("serverMinor", &ConnectionFields::serverMinor),
    recordField("serverRevision", &ConnectionFields::serverRevision),
    recordField("remoteAdmin", &ConnectionFields::remoteAdmin),
    recordField("serverName", &ConnectionFields::serverName),
    recordField("interfaceName", &ConnectionFields::interfaceName),
    recordField("modelName", &ConnectionFields::modelName),
    recordField("serverSerial", &ConnectionFields::serverSerial),
    recordField("state", &ConnectionFields::state),
    clockTimeField("connectedTime", &ConnectionFields::connectedTime),
    recordField("host", &ConnectionFields::host),
    recordField("port", &ConnectionFields::port),
    recordField("error", &ConnectionFields::error),
    recordField("uuid", &ConnectionFields::uuid),
    recordField("transportId", &ConnectionFields::transportId),
    recordField("wayspotEnabled", &ConnectionFields::wayspotEnabled),
    recordField("wayspotAvailable", &ConnectionFields::wayspotAvailable),
    recordField("wayspotId", &ConnectionFields::wayspotId),
    recordField("serverError", &ConnectionFields::serverError),
    recordField("clientError", &ConnectionFields::clientError),
    recordField("buildstring", &ConnectionFields::buildstring),
    recordField("peer", &ConnectionFields::peer),
    recordField("localName", &ConnectionFields::localName));
// clang-format on

class ConnectionEvent : public StateRecord<ConnectionFields, kConnectionFields> {};
