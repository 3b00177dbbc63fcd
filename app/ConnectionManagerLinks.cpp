/*
 * Looks up the connection manager and then the connection by id on every request. A request made
 * before the manager is set, or for a connection that is gone, gets nullopt or false rather than a
 * stale object.
 */
#include "app/ConnectionManagerLinks.h"

#include "hub/Connection.h"
#include "hub/ConnectionManager.h"

std::optional<HubLinks::HubVersion> ConnectionManagerLinks::hubVersion(uint16_t connectionId) {
    ConnectionManager* manager = manager_.load();
    const std::shared_ptr<Connection> connection =
        manager ? manager->getConnection(connectionId) : nullptr;
    if (!connection)
        return std::nullopt;
    return HubVersion{connection->serverMajor.load(), connection->serverMinor.load()};
}

bool ConnectionManagerLinks::queueMsg(uint16_t connectionId, ProtocolMsgPtr msg) {
    ConnectionManager* manager = manager_.load();
    const std::shared_ptr<Connection> connection =
        manager ? manager->getConnection(connectionId) : nullptr;
    if (!connection)
        return false;
    connection->sendOrQueueMsg(std::move(msg));
    return true;
}
