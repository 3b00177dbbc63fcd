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
    PayloadXmlReader reader(text);
    AddressConnIdStringPayload read;
    const bool complete =
        reader.number("address", NumberForm::WholeValue, &read.address) &&
        reader.number("connectionId", NumberForm::LeadingNumber, &read.connectionId) &&
        reader.text("string", &read.string);
    if (!complete)
        return false;
    *this = read;
    return true;
}
