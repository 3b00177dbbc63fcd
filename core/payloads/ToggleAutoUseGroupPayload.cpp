#include "core/payloads/ToggleAutoUseGroupPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"
#include "core/records/OwnedText.h"

using NumberForm = PayloadXmlReader::NumberForm;

ToggleAutoUseGroupPayload::ToggleAutoUseGroupPayload(const ToggleAutoUseGroupPayload& other)
    : SerializablePayload(),
      serverSerial(ownedText(other.serverSerial)),
      serverName(ownedText(other.serverName)),
      serverInterfaceName(ownedText(other.serverInterfaceName)),
      group(other.group),
      connectionId(other.connectionId),
      state(other.state) {}

ToggleAutoUseGroupPayload& ToggleAutoUseGroupPayload::operator=(
    const ToggleAutoUseGroupPayload& other) {
    if (this == &other)
        return *this;
    serverSerial = ownedText(other.serverSerial);
    serverName = ownedText(other.serverName);
    serverInterfaceName = ownedText(other.serverInterfaceName);
    group = other.group;
    connectionId = other.connectionId;
    state = other.state;
    return *this;
}

wxString ToggleAutoUseGroupPayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("ToggleAutoUseGroupPayload", eventId);
    writer.text("serverSerial", serverSerial);
    writer.text("serverName", serverName);
    writer.text("serverInterfaceName", serverInterfaceName);
    writer.integer("group", group);
    writer.integer("connectionId", connectionId);
    writer.integer("state", state);
    return writer.finish();
}

bool ToggleAutoUseGroupPayload::deserialize(const wxString& text) {
    PayloadXmlReader reader(text);
    ToggleAutoUseGroupPayload read;
    const bool complete =
        reader.text("serverSerial", &read.serverSerial) &&
        reader.text("serverName", &read.serverName) &&
        reader.text("serverInterfaceName", &read.serverInterfaceName) &&
        reader.number("group", NumberForm::LeadingNumber, &read.group) &&
        reader.number("connectionId", NumberForm::LeadingNumber, &read.connectionId) &&
        reader.number("state", NumberForm::LeadingNumber, &read.state);
    if (!complete)
        return false;
    *this = read;
    return true;
}
