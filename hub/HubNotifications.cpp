#include "hub/HubNotifications.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/TextCut.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RemoteExecResponse.h"
#include "core/records/ServerConfigChangedEvent.h"
#include "core/records/StartServerAdminPayload.h"
#include "hub/HubLineSourceOf.h"
#include "hub/HubMessageContext.h"
#include "hub/HubRecordReader.h"
#include "hub/LogHubRecordLine.h"

namespace {

constexpr uint32_t POWER_PORT_ACK_MIN_PAYLOAD = 4;
// The hub's message text starts after 32 bytes the client does not read.
constexpr size_t SERVER_MESSAGE_TEXT = 65;

// What a byte the locale's encoding cannot read shows as.
constexpr wchar_t kReplacementCharacter = 0xFFFD;

// The text of `size` bytes in the C library's current locale encoding, as
// the hub sends its notices and messages. A byte that encoding cannot read
// shows as the replacement character, so a text in another encoding still
// shows all it can, never nothing. When the text went on past `size`, the
// character the cut split is left out; one the text itself ends in the
// middle of is a replacement character. At most `maxCharacters` are read.
wxString fromLocale(const char* bytes, size_t size, bool cutAtEnd, size_t maxCharacters) {
    std::wstring text;
    text.reserve(std::min(size, maxCharacters));
    std::mbstate_t state{};
    size_t at = 0;
    while (at < size && text.size() < maxCharacters) {
        wchar_t c = 0;
        const size_t n = std::mbrtowc(&c, bytes + at, size - at, &state);
        if (n == static_cast<size_t>(-2)) {
            if (!cutAtEnd)
                text += kReplacementCharacter;
            break;
        }
        if (n == static_cast<size_t>(-1)) {
            text += kReplacementCharacter;
            state = std::mbstate_t{};
            ++at;
            continue;
        }
        if (n == 0)
            break;
        text += c;
        at += n;
    }
    return wxString(text);
}

// Texts of notices and messages end at their first 0 byte or before the last
// payload byte, which the hub is meant to set to 0: that byte is never part
// of the text, terminated or not. What a box shows, kShownTextLimit
// characters, is all that reaches anyone: a longer text is cut there with an
// ellipsis, and only the bytes that can make up one character more are ever
// looked at or converted, however large the payload.
wxString hubText(const ProtocolMsg* msg, size_t offset, bool* cut) {
    const uint64_t end = msgSize(msg) - 1;
    const size_t fieldSize = end > offset ? static_cast<size_t>(end - offset) : 0;
    if (fieldSize == 0)
        return wxString();
    const char* field = reinterpret_cast<const char*>(msgBytes(msg)) + offset;
    const size_t window = (kShownTextLimit + 1) * MB_CUR_MAX;
    const size_t scanned = std::min(fieldSize, window);
    const void* zero = std::memchr(field, 0, scanned);
    const size_t length =
        zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : scanned;
    const wxString text =
        fromLocale(field, length, !zero && fieldSize > window, kShownTextLimit + 1);
    *cut = text.length() > kShownTextLimit;
    return *cut ? cutText(text, kShownTextLimit) : text;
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
        logHubRecordLine(context_, wxLOG_Error, "Device info bad length");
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
        logHubRecordLine(context_, wxLOG_Error, "Group info bad length");
        return;
    }
    if (app_)
        app_->configReadString(groupLocalNameKey(hub.serverSerial, group.group), &group.localName);
    postMessage(EVT_GROUP_CHANGED, group);
}

void HubNotifications::handleServerConfigChange(ProtocolMsgPtr msg) {
    ServerConfigChangedEvent change;
    if (!readServerConfigChange(msg.get(), context_.connectionId(), &change)) {
        logHubRecordLine(context_, wxLOG_Error, "Server config bad length");
        return;
    }
    postMessage(EVT_SERVER_CONFIG_CHANGED, change);
}

void HubNotifications::handlePowerPortAck(ProtocolMsgPtr msg) {
    if (msgPayloadLength(msg.get()) < POWER_PORT_ACK_MIN_PAYLOAD) {
        logHubRecordLine(context_, wxLOG_Error, "Power port ack bad length");
        return;
    }
    logHubRecordLine(context_, wxLOG_Message,
                     wxString::Format("Change port power returned %d", int(msgI32(msg.get(), 33))));
}

void HubNotifications::handleServerNotice(ProtocolMsgPtr msg) {
    if (msgPayloadLength(msg.get()) == 0)
        return;
    const HubConnectionInfo hub = context_.connectionInfo();
    bool cut = false;
    const wxString notice = hubText(msg.get(), PROTOCOL_HEADER_SIZE, &cut);
    if (cut)
        noteCut(msgPayloadLength(msg.get()));
    msg.reset();
    const wxString text = wxString::Format("%s (%s:%d)", notice, hub.host, int(hub.port));
    postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                MessageBoxEvent(text, kInformationBoxStyle, hubLineSourceOf(hub)));
}

void HubNotifications::handleServerMessage(ProtocolMsgPtr msg) {
    if (msgPayloadLength(msg.get()) <= SERVER_MESSAGE_TEXT - PROTOCOL_HEADER_SIZE)
        return;
    bool cut = false;
    const wxString text = hubText(msg.get(), SERVER_MESSAGE_TEXT, &cut);
    if (cut)
        noteCut(msgPayloadLength(msg.get()));
    msg.reset();
    postMessage(
        EVT_DISPLAY_SINGLE_MESSAGE_BOX,
        MessageBoxEvent(text, kInformationBoxStyle, hubLineSourceOf(context_.connectionInfo())));
}

void HubNotifications::noteCut(uint32_t payloadLength) {
    // One line a connection: a hub that sends nothing but long texts must
    // not fill the log with lines about them, nor one that sends one at each
    // of its connections.
    if (cutNoted_)
        return;
    cutNoted_ = true;
    logHubRecordLine(
        context_, wxLOG_Message,
        wxString::Format("Connection %u: a text of %u bytes from the hub is shown cut to its "
                         "first %u characters; longer texts of this hub are cut without a "
                         "further line",
                         unsigned(context_.connectionId()), unsigned(payloadLength),
                         unsigned(kShownTextLimit)));
}

// The package and the answer are copied whole: the administration dialog
// deciphers them. The message goes before the copy is posted, so the
// payload is held twice at most, not three times.
void HubNotifications::handleStartServerAdmin(ProtocolMsgPtr msg) {
    const HubConnectionInfo hub = context_.connectionInfo();
    StartServerAdminPayload start;
    start.setData(payloadOf(msg.get()), msgPayloadLength(msg.get()));
    msg.reset();
    start.connectionId = hub.connectionId;
    start.hubName = hub.serverName;
    postMessage(EVT_START_SERVER_ADMIN, start);
}

void HubNotifications::handleRemoteExecResponse(ProtocolMsgPtr msg) {
    RemoteExecResponse response;
    response.setData(payloadOf(msg.get()), msgPayloadLength(msg.get()));
    msg.reset();
    const HubConnectionInfo hub = context_.connectionInfo();
    response.connectionId = hub.connectionId;
    response.hub = hubLineSourceOf(hub).hub;
    postMessage(EVT_REMOTE_EXEC_RESPONSE, response);
}
