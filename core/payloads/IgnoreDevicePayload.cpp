#include "core/payloads/IgnoreDevicePayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"

using NumberForm = PayloadXmlReader::NumberForm;

wxString IgnoreDevicePayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("IgnoreDevicePayload", eventId);
    writer.integer("idVendor", idVendor);
    writer.integer("idProduct", idProduct);
    writer.integer("connectionId", connectionId);
    return writer.finish();
}

bool IgnoreDevicePayload::deserialize(const wxString& text) {
    PayloadXmlReader reader(text);
    IgnoreDevicePayload read;
    const bool complete =
        reader.number("idVendor", NumberForm::LeadingNumber, &read.idVendor) &&
        reader.number("idProduct", NumberForm::LeadingNumber, &read.idProduct) &&
        reader.number("connectionId", NumberForm::LeadingNumber, &read.connectionId);
    if (!complete)
        return false;
    *this = read;
    return true;
}
