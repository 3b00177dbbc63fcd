/*
 * Copies an answer so the copy shares nothing with its source: the buffer base copies the bytes
 * into a block of its own, and ownedText copies the hub name.
 */
#include "core/records/RemoteExecResponse.h"

#include "core/records/OwnedText.h"

RemoteExecResponse::RemoteExecResponse(const RemoteExecResponse& other)
    : wxObject(),
      OwnedByteBuffer(other),
      connectionId(other.connectionId),
      hub(ownedText(other.hub)) {}

RemoteExecResponse& RemoteExecResponse::operator=(const RemoteExecResponse& other) {
    if (this == &other)
        return *this;
    OwnedByteBuffer::operator=(other);
    connectionId = other.connectionId;
    hub = ownedText(other.hub);
    return *this;
}
