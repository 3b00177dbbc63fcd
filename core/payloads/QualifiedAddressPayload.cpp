/*
 * Writes an address and connection id after eventId and reads them back all or nothing, leaving
 * both fields unchanged on failure.
 */
#include "core/payloads/QualifiedAddressPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"

using NumberForm = PayloadXmlReader::NumberForm;

wxString QualifiedAddressPayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("QualifiedAddressPayload", eventId);
    writer.integer("address", address);
    writer.integer("connectionId", connectionId);
    return writer.finish();
}

bool QualifiedAddressPayload::deserialize(const wxString& text) {
    return PayloadXmlReader::readAll(
        text, this, [](const PayloadXmlReader& in, QualifiedAddressPayload& out) {
            // The address must be the entire value, but the connection id may be followed by other
            // text, so "7x" reads as 7.
            return in.number("address", NumberForm::WholeValue, &out.address) &&
                   in.number("connectionId", NumberForm::LeadingNumber, &out.connectionId);
        });
}
