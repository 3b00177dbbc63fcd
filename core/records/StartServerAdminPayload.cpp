/*
 * Copies the administration package so the copy owns its bytes (OwnedByteBuffer, mapped from the
 * system when large) and its own hub name through ownedText.
 */
#include "core/records/StartServerAdminPayload.h"

#include "core/records/OwnedText.h"

StartServerAdminPayload::StartServerAdminPayload(const StartServerAdminPayload& other)
    : wxObject(),
      OwnedByteBuffer(other),
      connectionId(other.connectionId),
      hubName(ownedText(other.hubName)) {}

StartServerAdminPayload& StartServerAdminPayload::operator=(const StartServerAdminPayload& other) {
    if (this == &other)
        return *this;
    OwnedByteBuffer::operator=(other);
    connectionId = other.connectionId;
    hubName = ownedText(other.hubName);
    return *this;
}
