/*
 * Carries an address, a connection id and a text. Copies make the text owned through ownedText.
 * The payload is written as an XML element holding the message id and read back through
 * PayloadXmlReader::readAll.
 */
#include "core/payloads/AddressConnIdStringPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"
#include "core/records/OwnedText.h"

using NumberForm = PayloadXmlReader::NumberForm;

AddressConnIdStringPayload::AddressConnIdStringPayload(const AddressConnIdStringPayload& other)
    : SerializablePayload(),
      address(other.address),
      connectionId(other.connectionId),
      string(ownedText(other.string)) {}

AddressConnIdStringPayload& AddressConnIdStringPayload::operator=(
    const AddressConnIdStringPayload& other) {
    if (this == &other)
        return *this;
    address = other.address;
    connectionId = other.connectionId;
    string = ownedText(other.string);
    return *this;
}

wxString AddressConnIdStringPayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("AddressConnIdStringPayload", eventId);
    writer.integer("address", address);
    writer.integer("connectionId", connectionId);
    writer.text("string", string);
    return writer.finish();
}

bool AddressConnIdStringPayload::deserialize(const wxString& text) {
    return PayloadXmlReader::readAll(
        text, this, [](const PayloadXmlReader& in, AddressConnIdStringPayload& out) {
            // The address must be a whole number with nothing after it, while the connection id
            // takes a leading number, so "7x" reads as 7; a missing string attribute reads as
            // empty text.
            return in.number("address", NumberForm::WholeValue, &out.address) &&
                   in.number("connectionId", NumberForm::LeadingNumber, &out.connectionId) &&
                   in.text("string", &out.string);
        });
}
