// The hub's notifications and acknowledgements (receive thread) and the
// requests the bus turns into hub messages (main thread): each entry of the
// table and each bus binding hands its message or request to the handlers
// of this connection's HubMessages.

#include "hub/ProtocolHandler.h"

namespace {
ProtocolMsgPtr own(ProtocolMsg* msg) {
    return ProtocolMsgPtr(msg);
}
}  // namespace

void ProtocolHandler::handleDeviceUnbindAck(ProtocolMsg* msg) {
    hubMessages.acknowledgements.handleDeviceUnbindAck(own(msg));
}

void ProtocolHandler::handleDeviceInfoMsg(ProtocolMsg* msg) {
    hubMessages.notifications.handleDeviceInfoMsg(own(msg));
}

void ProtocolHandler::handleServerNotice(ProtocolMsg* msg) {
    hubMessages.notifications.handleServerNotice(own(msg));
}

void ProtocolHandler::handleDeviceBindAck(ProtocolMsg* msg) {
    hubMessages.acknowledgements.handleDeviceBindAck(own(msg));
}

void ProtocolHandler::handleServerConfigChange(ProtocolMsg* msg) {
    hubMessages.notifications.handleServerConfigChange(own(msg));
}

void ProtocolHandler::handleServerMessage(ProtocolMsg* msg) {
    hubMessages.notifications.handleServerMessage(own(msg));
}

void ProtocolHandler::handlePowerPortAck(ProtocolMsg* msg) {
    hubMessages.notifications.handlePowerPortAck(own(msg));
}

void ProtocolHandler::handleStartServerAdmin(ProtocolMsg* msg) {
    hubMessages.notifications.handleStartServerAdmin(own(msg));
}

void ProtocolHandler::handleRemoteExecResponse(ProtocolMsg* msg) {
    hubMessages.notifications.handleRemoteExecResponse(own(msg));
}

void ProtocolHandler::handleDevicePasswordAck(ProtocolMsg* msg) {
    hubMessages.acknowledgements.handleDevicePasswordAck(own(msg));
}

void ProtocolHandler::handleGroupInfoMsg(ProtocolMsg* msg) {
    hubMessages.notifications.handleGroupInfoMsg(own(msg));
}

void ProtocolHandler::handleGroupBindAck(ProtocolMsg* msg) {
    hubMessages.acknowledgements.handleGroupBindAck(own(msg));
}

void ProtocolHandler::handleGroupUnbindAck(ProtocolMsg* msg) {
    hubMessages.acknowledgements.handleGroupUnbindAck(own(msg));
}
