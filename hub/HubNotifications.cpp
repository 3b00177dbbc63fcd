#include "hub/HubNotifications.h"

#include <wx/log.h>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RemoteExecResponse.h"
#include "core/records/ServerConfigChangedEvent.h"
#include "core/records/StartServerAdminPayload.h"
#include "hub/HubMessageContext.h"
#include "hub/HubRecordReader.h"

namespace {

// Message-box styles: OK with the information icon.

constexpr uint32_t POWER_PORT_ACK_MIN_PAYLOAD = 4;
// The hub's message text starts after 32 bytes the client does not read.
constexpr size_t SERVER_MESSAGE_TEXT = 65;

// Texts of notices and messages come in the hub's locale encoding and end at
// the last payload byte, which the hub is meant to set to 0: that byte is
// never part of the text, terminated or not.
wxString noticeText(const ProtocolMsg* msg, size_t offset) {
    const uint64_t end = msgSize(msg) - 1;
    const size_t fieldSize = end > offset ? static_cast<size_t>(end - offset) : 0;
    const std::string bytes = msgTextField(msg, offset, fieldSize);
    return wxString(bytes.c_str(), wxConvLibc);
}

const uint8_t* payloadOf(const ProtocolMsg* msg) {
    return msgBytes(msg) + PROTOCOL_HEADER_SIZE;
}

}  // namespace

HubNotifications::HubNotifications(HubMessageContext& context, Application* app)
    : context_(context), app_(app) {}

void HubNotifications::handleDeviceInfoMsg(ProtocolMsgPtr msg) {
    DeviceEvent device;
    if (!readDeviceInfo(msg.get(), context_.connectionInfo(), &device)) {
        wxLogError("Device info bad length");
        return;
    }
    if (app_)
        app_->configReadString(deviceLocalNameKey(device), &device.localName);
    postMessage(EVT_DEVICE_CHANGED, device);
}

void HubNotifications::handleGroupInfoMsg(ProtocolMsgPtr msg) {
    const HubConnectionInfo hub = context_.connectionInfo();
    GroupEvent group;
    if (!readGroupInfo(msg.get(), hub, &group)) {
        wxLogError("Group info bad length");
        return;
    }
    if (app_)
        app_->configReadString(groupLocalNameKey(hub.serverSerial, group.group), &group.localName);
    postMessage(EVT_GROUP_CHANGED, group);
}

void HubNotifications::handleServerConfigChange(ProtocolMsgPtr msg) {
    ServerConfigChangedEvent change;
    if (!readServerConfigChange(msg.get(), context_.connectionId(), &change)) {
        wxLogError("Server config bad length");
        return;
    }
    postMessage(EVT_SERVER_CONFIG_CHANGED, change);
}

void HubNotifications::handlePowerPortAck(ProtocolMsgPtr msg) {
    if (msgPayloadLength(msg.get()) < POWER_PORT_ACK_MIN_PAYLOAD) {
        wxLogError("Power port ack bad length");
        return;
    }
    wxLogMessage("Change port power returned %d", int(msgI32(msg.get(), 33)));
}

void HubNotifications::handleServerNotice(ProtocolMsgPtr msg) {
    if (msgPayloadLength(msg.get()) == 0)
        return;
    const HubConnectionInfo hub = context_.connectionInfo();
    const wxString text = wxString::Format(
        "%s (%s:%d)", noticeText(msg.get(), PROTOCOL_HEADER_SIZE), hub.host, int(hub.port));
    postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, MessageBoxEvent(text, kInformationBoxStyle));
}

void HubNotifications::handleServerMessage(ProtocolMsgPtr msg) {
    if (msgPayloadLength(msg.get()) <= SERVER_MESSAGE_TEXT - PROTOCOL_HEADER_SIZE)
        return;
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                MessageBoxEvent(noticeText(msg.get(), SERVER_MESSAGE_TEXT), kInformationBoxStyle));
}

void HubNotifications::handleStartServerAdmin(ProtocolMsgPtr msg) {
    const HubConnectionInfo hub = context_.connectionInfo();
    StartServerAdminPayload start;
    start.setData(payloadOf(msg.get()), msgPayloadLength(msg.get()));
    start.connectionId = hub.connectionId;
    start.hubName = hub.serverName;
    postMessage(EVT_START_SERVER_ADMIN, start);
}

void HubNotifications::handleRemoteExecResponse(ProtocolMsgPtr msg) {
    RemoteExecResponse response;
    response.setData(payloadOf(msg.get()), msgPayloadLength(msg.get()));
    response.connectionId = context_.connectionInfo().connectionId;
    postMessage(EVT_REMOTE_EXEC_RESPONSE, response);
}
