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
    PayloadXmlReader reader(text);
    QualifiedGroupPayload read;
    const bool complete =
        reader.number("group", NumberForm::WholeValue, &read.group, 255) &&
        reader.number("connectionId", NumberForm::LeadingNumber, &read.connectionId);
    if (!complete)
        return false;
    *this = read;
    return true;
}
