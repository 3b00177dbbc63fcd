/*
 * Wires the client driver's bus events to the down-going queue and to the platform half's stop and
 * debug calls. A stop request drops the handlers first, then stops the driver, then asks the
 * connection manager to shut down. Connection changes become begun or ended notices, queued behind
 * the hub messages that came before them.
 */
#include "usb/ClientDriverCore.h"

#include <utility>

#include "core/records/ConnectionEvent.h"
#include "core/records/RecordStates.h"

ClientDriverCore::ClientDriverCore(HubLinks& hubs) : dispatch_(hubs) {
    bindings_.bind(EVT_STOP_CLIENT_DRIVER, &ClientDriverCore::handleStopClientDriver, this);
    bindings_.bind(EVT_CONNECTION_CHANGED, &ClientDriverCore::handleConnectionChanged, this);
    bindings_.bind(EVT_SET_DRIVER_DEBUG_LEVEL, &ClientDriverCore::handleSetDriverDebugLevel, this);
}

ClientDriverCore::~ClientDriverCore() {
    // Dropped here so that no bus handler can run on an object being destroyed.
    unbindEvents();
}

void ClientDriverCore::driverTxPut(ProtocolMsgPtr msg, uint16_t connectionId) {
    queue_.driverTxPut(std::move(msg), connectionId);
}

void ClientDriverCore::handleStopClientDriver(wxThreadEvent&) {
    unbindEvents();
    stop();
    // The hub connections close only once the devices are detached.
    postMessage(EVT_SHUTDOWN_CONNECTION_MANAGER);
}

void ClientDriverCore::handleConnectionChanged(wxThreadEvent& event) {
    // Skip lets other handlers of this event see it as well.
    event.Skip();
    ConnectionEvent connection;
    if (!readPayload(event, &connection))
        return;
    if (connection.state == ConnectionPhase::Ended) {
        queue_.putNotice(DriverTxEntry::Kind::ConnectionEnded, connection.connectionId);
    } else if (connection.state == ConnectionPhase::Waiting ||
               connection.state == ConnectionPhase::Connecting) {
        // Only a new connection starts in these states: its id may be one
        // that an ended connection had.
        queue_.putNotice(DriverTxEntry::Kind::ConnectionBegun, connection.connectionId);
    }
}

void ClientDriverCore::handleSetDriverDebugLevel(wxThreadEvent& event) {
    SetDebugLevelPayload payload;
    if (readPayload(event, &payload))
        setDebugLevel(payload);
}
