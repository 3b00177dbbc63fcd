#pragma once
// What a hub tells the client on its own: device and group records, a change
// of its configuration, the result of a port power switch, texts for the
// user, and the hub administration's packages and answers. Each handler
// checks the length, reads the payload, queues the bus record for the main
// thread and frees the message; none waits for the record to be handled.
// A text for the user is cut to what a box shows (core/TextCut.h) here,
// before any box, list row or log line sees it; the rest is never kept.
//
// Runs on the connection's receive thread, one message at a time.

#include <cstdint>

#include "hub/ProtocolMsg.h"

class Application;
class HubMessageContext;

class HubNotifications {
public:
    // app: where the users' local names are read; null reads none.
    HubNotifications(HubMessageContext& context, Application* app);

    // Each takes ownership of the message.
    void handleDeviceInfoMsg(ProtocolMsgPtr msg);
    void handleGroupInfoMsg(ProtocolMsgPtr msg);
    void handleServerConfigChange(ProtocolMsgPtr msg);
    void handlePowerPortAck(ProtocolMsgPtr msg);
    void handleServerNotice(ProtocolMsgPtr msg);
    void handleServerMessage(ProtocolMsgPtr msg);
    void handleStartServerAdmin(ProtocolMsgPtr msg);
    void handleRemoteExecResponse(ProtocolMsgPtr msg);

private:
    // Logs, once for the connection, that a text of the hub was cut.
    void noteCut(uint32_t payloadLength);

    HubMessageContext& context_;
    Application* const app_;
    bool cutNoted_ = false;
};
