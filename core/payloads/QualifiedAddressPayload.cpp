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
    PayloadXmlReader reader(text);
    QualifiedAddressPayload read;
    const bool complete =
        reader.number("address", NumberForm::WholeValue, &read.address) &&
        reader.number("connectionId", NumberForm::LeadingNumber, &read.connectionId);
    if (!complete)
        return false;
    *this = read;
    return true;
}
