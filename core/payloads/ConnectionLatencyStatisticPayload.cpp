/*
 * Carries one connection's latency sample. Copies make the name owned. serialize writes the
 * latency as a fixed attribute, and deserialize reads it back as a decimal.
 */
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
    // The element is written without eventId, so the parameter goes unused here.
    PayloadXmlWriter writer("ConnectionLatencyStatisticPayload");
    writer.integer("connectionId", connectionId);
    writer.fixed("latency", latency);
    writer.text("connectionName", connectionName);
    return writer.finish();
}

bool ConnectionLatencyStatisticPayload::deserialize(const wxString& text) {
    return PayloadXmlReader::readAll(
        text, this, [](const PayloadXmlReader& in, ConnectionLatencyStatisticPayload& out) {
            // The connection id takes a leading number, so any characters after its digits are
            // ignored.
            return in.number("connectionId", NumberForm::LeadingNumber, &out.connectionId) &&
                   in.decimal("latency", &out.latency) &&
                   in.text("connectionName", &out.connectionName);
        });
}
