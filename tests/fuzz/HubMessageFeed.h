#pragma once
// Hub messages made of a fuzz input and handed to the handlers a connection's
// protocol handler dispatches to: the login reply, device and group records,
// acknowledgements (with the ledger of what was asked), notifications and
// compact isochronous acknowledgements. What the handlers post goes to the
// bus of the running application object, as from a connection.

#include <cstdint>
#include <string>

#include "hub/HubIdentity.h"
#include "hub/HubMessageContext.h"
#include "tests/fuzz/FuzzInput.h"

class Application;

namespace fuzzing {

// A connection of a fixed identity; what goes to the hub or the driver is
// counted and freed.
class FeedContext : public HubMessageContext {
public:
    explicit FeedContext(uint16_t id);
    uint16_t connectionId() const override { return info.connectionId; }
    HubConnectionInfo connectionInfo() const override { return info; }
    void sendToHub(ProtocolMsgPtr msg) override;
    void forwardToClientDriver(ProtocolMsgPtr msg) override;
    void stopUsingDevice(uint32_t) override {}

    HubConnectionInfo info;
    size_t sentToHub = 0;
    size_t forwarded = 0;
};

// Reads messages off the input until it ends: each a choice byte (a message
// type or a note in the ledger), a 33-byte header and a payload of a length
// the input gives. The last login reply that was accepted is in *identity
// (untouched when none was). app: where local names are read; may be null.
void feedHubMessages(FuzzInput& input, FeedContext& context, Application* app,
                     HubIdentity* identity, bool* loggedIn);

}  // namespace fuzzing
