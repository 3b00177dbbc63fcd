/*
 * Members start in declaration order, so context_ and ledger_ exist before the handlers that keep
 * references to them.
 */
#include "hub/HubMessages.h"

HubMessages::HubMessages(Connection& connection, std::atomic<ClientDriver*>* clientDriverRef,
                         Application* app)
    : context_(connection, clientDriverRef),
      notifications(context_, app),
      acknowledgements(context_, ledger_),
      requests(context_, ledger_) {}
