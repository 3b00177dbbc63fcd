#pragma once
// The hub's answers to this client's requests: device and group binds and
// unbinds, and device passwords. Each becomes a bus record for the main
// thread; a successful device bind and every accepted device unbind also go
// on to the client driver, which attaches or detaches the device.
//
// A bind or password acknowledgement that answers no request of this
// connection (see HubRequestLedger) is dropped with a log line. Unbind
// acknowledgements stay accepted unasked: a hub sends one when it releases a
// device or group on its own.
//
// Runs on the connection's receive thread, one message at a time.

#include "hub/ProtocolMsg.h"

class HubMessageContext;
class HubRequestLedger;

class HubAcknowledgements {
public:
    HubAcknowledgements(HubMessageContext& context, HubRequestLedger& ledger);

    // Each takes ownership of the message.
    void handleDeviceBindAck(ProtocolMsgPtr msg);
    void handleGroupBindAck(ProtocolMsgPtr msg);
    void handleDeviceUnbindAck(ProtocolMsgPtr msg);
    void handleGroupUnbindAck(ProtocolMsgPtr msg);
    void handleDevicePasswordAck(ProtocolMsgPtr msg);

private:
    HubMessageContext& context_;
    HubRequestLedger& ledger_;
};
