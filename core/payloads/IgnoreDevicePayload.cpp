/*
 * Round-trips a vendor id, a product id and a connection id as three integer attributes of one
 * element that carries the message id; it holds no text, so default copying serves.
 */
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
    return PayloadXmlReader::readAll(
        text, this, [](const PayloadXmlReader& in, IgnoreDevicePayload& out) {
            // Each id takes a leading number, and the && chain stops at the first read that fails.
            return in.number("idVendor", NumberForm::LeadingNumber, &out.idVendor) &&
                   in.number("idProduct", NumberForm::LeadingNumber, &out.idProduct) &&
                   in.number("connectionId", NumberForm::LeadingNumber, &out.connectionId);
        });
}
