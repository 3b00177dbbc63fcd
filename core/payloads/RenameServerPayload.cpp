#include "core/payloads/RenameServerPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"
#include "core/records/OwnedText.h"

RenameServerPayload::RenameServerPayload(const RenameServerPayload& other)
    : SerializablePayload(),
      hostnameColonPort(ownedText(other.hostnameColonPort)),
      serverSerial(ownedText(other.serverSerial)),
      serverName(ownedText(other.serverName)) {}

RenameServerPayload& RenameServerPayload::operator=(const RenameServerPayload& other) {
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
    PayloadXmlReader reader(text);
    RenameServerPayload read;
    const bool complete = reader.text("hostnameColonPort", &read.hostnameColonPort) &&
                          reader.text("serverSerial", &read.serverSerial) &&
                          reader.text("serverName", &read.serverName);
    if (!complete)
        return false;
    *this = read;
    return true;
}
