#include "core/records/ConnectionEvent.h"

#include "core/records/OwnedText.h"

ConnectionEvent::ConnectionEvent(const ConnectionEvent& other) : wxObject() {
    *this = other;
}

ConnectionEvent& ConnectionEvent::operator=(const ConnectionEvent& other) {
    if (this == &other)
        return *this;
    serverName = ownedText(other.serverName);
    interfaceName = ownedText(other.interfaceName);
    modelName = ownedText(other.modelName);
    host = ownedText(other.host);
    serverSerial = ownedText(other.serverSerial);
    serverMajor = other.serverMajor;
    serverMinor = other.serverMinor;
    serverRevision = other.serverRevision;
    remoteAdmin = other.remoteAdmin;
    port = other.port;
    error = other.error;
    secure = other.secure;
    connectionId = other.connectionId;
    state = other.state;
    connectedTime = other.connectedTime;
    uuid = other.uuid;
    transportId = other.transportId;
    wayspotAvailable = other.wayspotAvailable;
    wayspotEnabled = other.wayspotEnabled;
    wayspotId = other.wayspotId;
    serverError = other.serverError;
    clientError = other.clientError;
    buildstring = ownedText(other.buildstring);
    peer = ownedText(other.peer);
    localName = ownedText(other.localName);
    return *this;
}
