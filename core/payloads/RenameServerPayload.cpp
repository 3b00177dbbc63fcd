/*
 * Carries three strings to and from XML. Copying passes each string through ownedText, and a
 * missing attribute does not make a read fail; only a text with no element does.
 */
#include "core/payloads/RenameServerPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"
#include "core/records/OwnedText.h"

// Each string comes from ownedText instead of the implicit member copy.
RenameServerPayload::RenameServerPayload(const RenameServerPayload& other)
    : SerializablePayload(),
      hostnameColonPort(ownedText(other.hostnameColonPort)),
      serverSerial(ownedText(other.serverSerial)),
      serverName(ownedText(other.serverName)) {}

RenameServerPayload& RenameServerPayload::operator=(const RenameServerPayload& other) {
    // Guarded so that a self-assignment does not rebuild a string from itself.
    if (this == &other)
        return *this;
    hostnameColonPort = ownedText(other.hostnameColonPort);
    serverSerial = ownedText(other.serverSerial);
    serverName = ownedText(other.serverName);
    return *this;
}

wxString RenameServerPayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("RenameServerPayload", eventId);
    writer.text("hostnameColonPort", hostnameColonPort);
    writer.text("serverSerial", serverSerial);
    writer.text("serverName", serverName);
    return writer.finish();
}

bool RenameServerPayload::deserialize(const wxString& text) {
    return PayloadXmlReader::readAll(
        text, this, [](const PayloadXmlReader& in, RenameServerPayload& out) {
            // Missing attributes become empty strings, so an element with none of them still
            // succeeds and clears all three.
            return in.text("hostnameColonPort", &out.hostnameColonPort) &&
                   in.text("serverSerial", &out.serverSerial) &&
                   in.text("serverName", &out.serverName);
        });
}
