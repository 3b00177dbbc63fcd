#include "core/payloads/ConnectionLatencyStatisticPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"
#include "core/records/OwnedText.h"

using NumberForm = PayloadXmlReader::NumberForm;

ConnectionLatencyStatisticPayload::ConnectionLatencyStatisticPayload(
    const ConnectionLatencyStatisticPayload& other)
    : SerializablePayload(),
      connectionId(other.connectionId),
      latency(other.latency),
      connectionName(ownedText(other.connectionName)) {}

ConnectionLatencyStatisticPayload& ConnectionLatencyStatisticPayload::operator=(
    const ConnectionLatencyStatisticPayload& other) {
    if (this == &other)
        return *this;
    connectionId = other.connectionId;
    latency = other.latency;
    connectionName = ownedText(other.connectionName);
    return *this;
}

wxString ConnectionLatencyStatisticPayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("ConnectionLatencyStatisticPayload");
    writer.integer("connectionId", connectionId);
    writer.fixed("latency", latency);
    writer.text("connectionName", connectionName);
    return writer.finish();
}

bool ConnectionLatencyStatisticPayload::deserialize(const wxString& text) {
    PayloadXmlReader reader(text);
    ConnectionLatencyStatisticPayload read;
    const bool complete =
        reader.number("connectionId", NumberForm::LeadingNumber, &read.connectionId) &&
        reader.decimal("latency", &read.latency) &&
        reader.text("connectionName", &read.connectionName);
    if (!complete)
        return false;
    *this = read;
    return true;
}
