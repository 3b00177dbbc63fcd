/*
 * Takes an XML payload from the control channel and posts it as one bus message. run parses the
 * text, reads the root element's name and its eventId attribute, and checks that pair against
 * kAccepted. It then builds the payload class by that name through PayloadFactory, fills it from
 * the whole XML and posts it under the id. Every refusal gives the same reply.
 */
#include "control/EvtCommand.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <initializer_list>

#include "control/CommandReplies.h"
#include "control/IPCServer.h"
#include "core/MessageIds.h"
#include "core/payloads/PayloadFactory.h"

namespace {

// One payload element name and the message ids it may travel with.
struct AcceptedIds {
    const char* elementName;
    std::initializer_list<int> ids;
};

const AcceptedIds kAccepted[] = {
    {"QualifiedAddressPayload",
     {EVT_PERFORM_STOP_USING_DEVICE, EVT_USE_DEVICE, EVT_STOP_USING_DEVICE}},
    {"QualifiedGroupPayload", {EVT_PERFORM_STOP_USING_GROUP, EVT_USE_GROUP, EVT_STOP_USING_GROUP}},
    {"HostPortPayload", {EVT_ADD_KNOWN_HUB, EVT_REMOVE_KNOWN_HUB, EVT_HIDE_HUB, EVT_UNHIDE_HUB}},
    {"AddressConnIdStringPayload",
     {EVT_SET_DEVICE_NICKNAME, EVT_SEND_DEVICE_PASSWORD, EVT_PRESAVE_DEVICE_PASSWORD,
      EVT_SET_GROUP_NICKNAME}},
    {"ToggleAutoUsePayload", {EVT_TOGGLE_AUTO_USE_HUB}},
    {"IgnoreDevicePayload", {EVT_IGNORE_DEVICE}},
    {"ToggleAutoUseGroupPayload", {EVT_TOGGLE_AUTO_USE_GROUP}},
    {"RenameServerPayload", {EVT_RENAME_HUB}},
    // Messages without a payload of their own; their receivers read none.
    {"EmptyPayload", {EVT_TOGGLE_DEBUG_MODE, EVT_CLEAR_LOG, EVT_CLIENT_ID_CHANGED, EVT_REFRESH}},
};

}  // namespace

const char* const EvtCommand::FAILED_REPLY = "ERROR:XML load failed";

// The first entry whose name matches decides. Each name appears once in kAccepted, and an unknown
// name is refused.
bool EvtCommand::isAccepted(const wxString& elementName, long eventId) {
    for (const AcceptedIds& entry : kAccepted) {
        if (elementName != entry.elementName)
            continue;
        for (int id : entry.ids) {
            if (id == eventId)
                return true;
        }
        return false;
    }
    return false;
}

wxString EvtCommand::run(const wxString& xml) {
    const std::string text = xml.utf8_string();
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        return FAILED_REPLY;
    // A declaration or a comment alone parses, but names no payload.
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root)
        return FAILED_REPLY;
    const char* idText = root->Attribute("eventId");
    // A missing or non-numeric attribute reads as 0, which is refused. Text like "12abc" reads as
    // 12.
    const long eventId = idText ? std::strtol(idText, nullptr, 10) : 0;
    const wxString name = wxString::FromUTF8(root->Name());
    if (eventId == 0 || !isAccepted(name, eventId))
        return FAILED_REPLY;
    std::unique_ptr<SerializablePayload> payload = PayloadFactory::create(name);
    // The payload reads the original XML text itself, not the parsed document.
    if (!payload || !payload->deserialize(xml))
        return FAILED_REPLY;
    // Any id that passed isAccepted came from an int list, so this cast keeps its value.
    if (!PayloadFactory::post(static_cast<int>(eventId), *payload))
        return FAILED_REPLY;
    return replies::OK;
}

void EvtCommand::addTo(IPCServer& server) {
    server.addCommand("EVT", [](const IPCServer::Request& r) -> wxString {
        // The XML may hold commas: it is the rest of the whole request.
        const int comma = r.text.Find(',');
        // For example, "EVT,<A b=\"1,2\"/>" passes everything after the first comma, trimmed, so
        // the comma inside the attribute survives.
        return run(comma == wxNOT_FOUND ? wxString() : IPCServer::trimText(r.text.Mid(comma + 1)));
    });
}
