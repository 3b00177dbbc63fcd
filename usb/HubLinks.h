#pragma once
// The hub connections as the client driver reaches them: the version a hub
// reported at login, and the send queue of a connection. The process wires
// this to its connection manager; tests put a recorder in its place.
//
// Both calls come from the driver's receive threads, several at once.

#include <cstdint>
#include <optional>

#include "hub/ProtocolMsg.h"

class HubLinks {
public:
    struct HubVersion {
        uint8_t major = 0;
        uint8_t minor = 0;
    };

    virtual ~HubLinks() = default;

    // The version of the hub behind the connection; nothing when no
    // connection has this id.
    virtual std::optional<HubVersion> hubVersion(uint16_t connectionId) = 0;

    // Hands msg to the connection: sent on the calling thread when the link
    // is idle (the caller may then wait while it is congested), queued
    // otherwise; false when no connection has this id (the message is then
    // dropped).
    virtual bool queueMsg(uint16_t connectionId, ProtocolMsgPtr msg) = 0;
};
