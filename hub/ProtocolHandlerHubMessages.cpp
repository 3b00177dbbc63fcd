// The hub's notifications and acknowledgements (receive thread) and the
// requests the bus turns into hub messages (main thread): each entry of the
// table and each bus binding hands its message or request to the handlers
// of this connection's HubMessages.

#include <utility>

#include "hub/ProtocolHandler.h"

void ProtocolHandler::handleDeviceUnbindAck(ProtocolMsgPtr msg) {
    hubMessages.acknowledgements.handleDeviceUnbindAck(std::move(msg));
}

void ProtocolHandler::handleDeviceInfoMsg(ProtocolMsgPtr msg) {
    hubMessages.notifications.handleDeviceInfoMsg(std::move(msg));
}

void ProtocolHandler::handleServerNotice(ProtocolMsgPtr msg) {
    hubMessages.notifications.handleServerNotice(std::move(msg));
}

void ProtocolHandler::handleDeviceBindAck(ProtocolMsgPtr msg) {
    hubMessages.acknowledgements.handleDeviceBindAck(std::move(msg));
}

void ProtocolHandler::handleServerConfigChange(ProtocolMsgPtr msg) {
    hubMessages.notifications.handleServerConfigChange(std::move(msg));
}

void ProtocolHandler::handleServerMessage(ProtocolMsgPtr msg) {
    hubMessages.notifications.handleServerMessage(std::move(msg));
}

void ProtocolHandler::handlePowerPortAck(ProtocolMsgPtr msg) {
    hubMessages.notifications.handlePowerPortAck(std::move(msg));
}

void ProtocolHandler::handleStartServerAdmin(ProtocolMsgPtr msg) {
    hubMessages.notifications.handleStartServerAdmin(std::move(msg));
}

void ProtocolHandler::handleRemoteExecResponse(ProtocolMsgPtr msg) {
    hubMessages.notifications.handleRemoteExecResponse(std::move(msg));
}

void ProtocolHandler::handleDevicePasswordAck(ProtocolMsgPtr msg) {
    hubMessages.acknowledgements.handleDevicePasswordAck(std::move(msg));
}

void ProtocolHandler::handleGroupInfoMsg(ProtocolMsgPtr msg) {
    hubMessages.notifications.handleGroupInfoMsg(std::move(msg));
}

void ProtocolHandler::handleGroupBindAck(ProtocolMsgPtr msg) {
    hubMessages.acknowledgements.handleGroupBindAck(std::move(msg));
}

void ProtocolHandler::handleGroupUnbindAck(ProtocolMsgPtr msg) {
    hubMessages.acknowledgements.handleGroupUnbindAck(std::move(msg));
}
