#pragma once
// What a transport needs of the connection that owns it: the connection's id
// and the hub's name for log lines, the marks its threads set, its close-reason text, and the
// hidden-hub test for each resolved address. The connection implements it;
// a transport without an owner behaves as if every mark were clear.

#include <wx/string.h>

#include <cstdint>

#include "core/HubLineSource.h"

class TransportOwner {
public:
    virtual ~TransportOwner() = default;

    virtual uint16_t getConnectionId() const = 0;
    // Stop mark: the reader is to end; readAll returns without another read.
    virtual bool isStopping() const = 0;
    // Reader-finished and writer-finished marks: the side that fails first
    // reports, the other stays quiet.
    virtual bool isReaderDone() const = 0;
    virtual bool isWriterDone() const = 0;
    // Error mark, set for a message too big to send.
    virtual void setErrorMark() = 0;
    // The close-reason text of the connection, normally empty.
    virtual wxString getErrorText() const = 0;
    // Whether a hub at this address text (IPv4 or IPv6) and port is hidden.
    // Called on the connect thread before any socket is opened.
    virtual bool isHubHidden(const wxString& address, uint32_t port) = 0;
    // Whether a message of this type would be used if it came now; one that
    // would not is passed over unread (the reader thread asks before it
    // decompresses a message). Every message is by default.
    virtual bool takesMessage(uint8_t type) {
        (void)type;
        return true;
    }
    // Bytes came off the link, a message's whole or any part of it (also of
    // one passed over): the hub is not silent. Reader thread, on every read.
    virtual void noteReceived() {}
    // The reader waits (true) or has stopped waiting (false) for room of the
    // client's own: the hub is not to be judged silent meanwhile.
    virtual void noteReaderHeld(bool held) { (void)held; }
    // The hub as the lines about its link name it; those lines are held to a
    // few a period for each hub (core/HubLineLimiter.h).
    virtual HubLineSource lineSource() const { return HubLineSource{}; }
};
