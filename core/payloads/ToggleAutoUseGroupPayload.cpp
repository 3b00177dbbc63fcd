/*
 * Carries a hub's texts, a group, its connection id and the group's record state to and from XML.
 * Copying routes the three strings through ownedText and copies the numbers directly. deserialize
 * reads the six attributes in order and stops at the first failure, leaving the payload unchanged.
 */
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
    // Guarded so that a self-assignment does not rebuild the strings from themselves.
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
    // state is a uint8_t that is widened to int64_t, so it prints as digits rather than as a
    // character.
    writer.integer("state", state);
    return writer.finish();
}

bool ToggleAutoUseGroupPayload::deserialize(const wxString& text) {
    return PayloadXmlReader::readAll(
        text, this, [](const PayloadXmlReader& in, ToggleAutoUseGroupPayload& out) {
            // Each number takes only its leading digits, and its bounds come from the field type.
            // state refuses "256", and every number refuses "-1" because each field's minimum is
            // 0.
            return in.text("serverSerial", &out.serverSerial) &&
                   in.text("serverName", &out.serverName) &&
                   in.text("serverInterfaceName", &out.serverInterfaceName) &&
                   in.number("group", NumberForm::LeadingNumber, &out.group) &&
                   in.number("connectionId", NumberForm::LeadingNumber, &out.connectionId) &&
                   in.number("state", NumberForm::LeadingNumber, &out.state);
        });
}
