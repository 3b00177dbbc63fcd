/*
 * Adapts one Connection to the HubMessageContext interface. Identity and address come from the
 * connection. Outgoing messages go to its send queue. Messages for the client go to whichever
 * client driver the shared slot holds at that moment.
 */
#include "hub/ConnectionHubContext.h"

#include <utility>

#include "core/ClientDriver.h"
#include "hub/Connection.h"

ConnectionHubContext::ConnectionHubContext(Connection& connection,
                                           std::atomic<ClientDriver*>* clientDriverRef)
    : connection_(connection), clientDriverRef_(clientDriverRef) {}

uint16_t ConnectionHubContext::connectionId() const {
    return connection_.connectionId;
}

HubConnectionInfo ConnectionHubContext::connectionInfo() const {
    // One copy of the identity, so a login or rename on another thread
    // cannot mix old and new values in one record.
    const HubIdentity identity = connection_.getIdentity();
    HubConnectionInfo info;
    info.connectionId = connection_.connectionId;
    info.serverSerial = identity.serverSerial;
    info.serverName = identity.serverName;
    info.serverInterfaceName = identity.interfaceName;
    info.uuid = identity.uuid;
    info.host = connection_.getHost();
    info.port = connection_.getPort();
    info.serverMajor = identity.serverMajor;
    info.serverMinor = identity.serverMinor;
    info.serverRevision = identity.serverRevision;
    return info;
}

void ConnectionHubContext::sendToHub(ProtocolMsgPtr msg) {
    connection_.queueMsg(std::move(msg));
}

void ConnectionHubContext::forwardToClientDriver(ProtocolMsgPtr msg) {
    // A null slot pointer or an empty slot drops the message without notice. The slot is loaded
    // afresh on each call, so a driver set or cleared meanwhile is seen at the next hand-over.
    if (ClientDriver* driver = clientDriverRef_ ? clientDriverRef_->load() : nullptr)
        driver->driverTxPut(std::move(msg), connection_.connectionId);
}

void ConnectionHubContext::stopUsingDevice(uint32_t address) {
    // Same rule as forwardToClientDriver: with no driver in the slot, the stop request is dropped.
    if (ClientDriver* driver = clientDriverRef_ ? clientDriverRef_->load() : nullptr)
        driver->stopUsingDevice(address, connection_.connectionId);
}
