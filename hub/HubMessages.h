#pragma once
// Everything one protocol handler needs for the hub's notifications and
// acknowledgements and for the requests to its hub: the view of its
// Connection, the record of what was asked and not yet answered, and the
// three groups of handlers, which share both.

#include <atomic>

#include "hub/ConnectionHubContext.h"
#include "hub/HubAcknowledgements.h"
#include "hub/HubNotifications.h"
#include "hub/HubRequestLedger.h"
#include "hub/HubRequests.h"

class Application;

class HubMessages {
public:
    // app: where settings are read; may be null (then no local names).
    HubMessages(Connection& connection, std::atomic<ClientDriver*>* clientDriverRef,
                Application* app);

private:
    ConnectionHubContext context_;
    HubRequestLedger ledger_;

public:
    HubNotifications notifications;
    HubAcknowledgements acknowledgements;
    HubRequests requests;
};
