/*
 * Writes a group and connection id after eventId and reads them back all or nothing, leaving both
 * fields unchanged on failure.
 */
#include "core/payloads/QualifiedGroupPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"

using NumberForm = PayloadXmlReader::NumberForm;

wxString QualifiedGroupPayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("QualifiedGroupPayload", eventId);
    writer.integer("group", group);
    writer.integer("connectionId", connectionId);
    return writer.finish();
}

bool QualifiedGroupPayload::deserialize(const wxString& text) {
    return PayloadXmlReader::readAll(
        text, this, [](const PayloadXmlReader& in, QualifiedGroupPayload& out) {
            // The cap of 255 makes "256" fail even though group is a uint32_t.
            return in.number("group", NumberForm::WholeValue, &out.group, 255) &&
                   in.number("connectionId", NumberForm::LeadingNumber, &out.connectionId);
        });
}
