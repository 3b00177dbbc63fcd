/*
 * Copies a configuration change field by field, with both texts copied whole through ownedText.
 */
#include "core/records/ServerConfigChangedEvent.h"

#include "core/records/OwnedText.h"

// Delegates to operator=, so a field is copied by either only once it is listed there.
ServerConfigChangedEvent::ServerConfigChangedEvent(const ServerConfigChangedEvent& other)
    : wxObject() {
    *this = other;
}

ServerConfigChangedEvent& ServerConfigChangedEvent::operator=(
    const ServerConfigChangedEvent& other) {
    if (this == &other)
        return *this;
    connectionId = other.connectionId;
    serverName = ownedText(other.serverName);
    serverSerial = ownedText(other.serverSerial);
    wayspotAvailable = other.wayspotAvailable;
    wayspotEnabled = other.wayspotEnabled;
    wayspotId = other.wayspotId;
    return *this;
}
