// The hub's notifications and acknowledgements, and the requests the bus
// turns into hub messages. Until their codecs are in place each one only
// notes what it was given: a hub message is freed, a bus request passed on.

#include <wx/log.h>

#include "hub/ProtocolHandler.h"

namespace {

void dropHubMessage(const char* what, ProtocolMsg* msg) {
    wxLogDebug("%s (%u payload bytes) not handled yet", what, msgPayloadLength(msg));
    freeProtocolMsg(msg);
}

void passRequestOn(const char* what, wxThreadEvent& event) {
    wxLogDebug("%s not handled yet", what);
    event.Skip();
}

}  // namespace

void ProtocolHandler::handleDeviceUnbindAck(ProtocolMsg* msg) {
    dropHubMessage("Device unbind ack", msg);
}

void ProtocolHandler::handleDeviceInfoMsg(ProtocolMsg* msg) {
    dropHubMessage("Device info", msg);
}

void ProtocolHandler::handleServerNotice(ProtocolMsg* msg) {
    dropHubMessage("Server notice", msg);
}

void ProtocolHandler::handleDeviceBindAck(ProtocolMsg* msg) {
    dropHubMessage("Device bind ack", msg);
}

void ProtocolHandler::handleServerConfigChange(ProtocolMsg* msg) {
    dropHubMessage("Server config change", msg);
}

void ProtocolHandler::handleServerMessage(ProtocolMsg* msg) {
    dropHubMessage("Server message", msg);
}

void ProtocolHandler::handlePowerPortAck(ProtocolMsg* msg) {
    dropHubMessage("Power port ack", msg);
}

void ProtocolHandler::handleStartServerAdmin(ProtocolMsg* msg) {
    dropHubMessage("Start server admin", msg);
}

void ProtocolHandler::handleRemoteExecResponse(ProtocolMsg* msg) {
    dropHubMessage("Remote exec response", msg);
}

void ProtocolHandler::handleDevicePasswordAck(ProtocolMsg* msg) {
    dropHubMessage("Device password ack", msg);
}

void ProtocolHandler::handleGroupInfoMsg(ProtocolMsg* msg) {
    dropHubMessage("Group info", msg);
}

void ProtocolHandler::handleGroupBindAck(ProtocolMsg* msg) {
    dropHubMessage("Group bind ack", msg);
}

void ProtocolHandler::handleGroupUnbindAck(ProtocolMsg* msg) {
    dropHubMessage("Group unbind ack", msg);
}

void ProtocolHandler::handlePerformUseDevice(wxThreadEvent& event) {
    passRequestOn("Use device", event);
}

void ProtocolHandler::handlePerformStopUsingDevice(wxThreadEvent& event) {
    passRequestOn("Stop using device", event);
}

void ProtocolHandler::handlePerformUseGroup(wxThreadEvent& event) {
    passRequestOn("Use group", event);
}

void ProtocolHandler::handlePerformStopUsingGroup(wxThreadEvent& event) {
    passRequestOn("Stop using group", event);
}

void ProtocolHandler::handlePerformPowerPort(wxThreadEvent& event) {
    passRequestOn("Power port", event);
}

void ProtocolHandler::handleRemoteExecRequest(wxThreadEvent& event) {
    passRequestOn("Remote exec request", event);
}

void ProtocolHandler::handleSetAdminPassword(wxThreadEvent& event) {
    passRequestOn("Set admin password", event);
}

void ProtocolHandler::handlePerformIgnoreDevice(wxThreadEvent& event) {
    passRequestOn("Ignore device", event);
}

void ProtocolHandler::handleSendDevicePassword(wxThreadEvent& event) {
    passRequestOn("Send device password", event);
}
