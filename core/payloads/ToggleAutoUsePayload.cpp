#include "core/payloads/ToggleAutoUsePayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"
#include "core/records/OwnedText.h"

using NumberForm = PayloadXmlReader::NumberForm;

ToggleAutoUsePayload::ToggleAutoUsePayload(const ToggleAutoUsePayload& other)
    : SerializablePayload(),
      serverSerial(ownedText(other.serverSerial)),
      serverName(ownedText(other.serverName)),
      serverInterfaceName(ownedText(other.serverInterfaceName)),
      idProduct(other.idProduct),
      idVendor(other.idVendor),
      address(other.address),
      connectionId(other.connectionId),
      state(other.state) {}

ToggleAutoUsePayload& ToggleAutoUsePayload::operator=(const ToggleAutoUsePayload& other) {
    if (this == &other)
        return *this;
    serverSerial = ownedText(other.serverSerial);
    serverName = ownedText(other.serverName);
    serverInterfaceName = ownedText(other.serverInterfaceName);
    idProduct = other.idProduct;
    idVendor = other.idVendor;
    address = other.address;
    connectionId = other.connectionId;
    state = other.state;
    return *this;
}

wxString ToggleAutoUsePayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("ToggleAutoUsePayload", eventId);
    writer.text("serverSerial", serverSerial);
    writer.text("serverName", serverName);
    writer.text("serverInterfaceName", serverInterfaceName);
    writer.integer("idProduct", idProduct);
    writer.integer("idVendor", idVendor);
    writer.integer("address", address);
    writer.integer("connectionId", connectionId);
    writer.integer("state", state);
    return writer.finish();
}

bool ToggleAutoUsePayload::deserialize(const wxString& text) {
    PayloadXmlReader reader(text);
    ToggleAutoUsePayload read;
    const bool complete =
        reader.text("serverSerial", &read.serverSerial) &&
        reader.text("serverName", &read.serverName) &&
        reader.text("serverInterfaceName", &read.serverInterfaceName) &&
        reader.number("idProduct", NumberForm::LeadingNumber, &read.idProduct) &&
        reader.number("idVendor", NumberForm::LeadingNumber, &read.idVendor) &&
        reader.number("address", NumberForm::WholeValue, &read.address) &&
        reader.number("connectionId", NumberForm::LeadingNumber, &read.connectionId) &&
        reader.number("state", NumberForm::LeadingNumber, &read.state);
    if (!complete)
        return false;
    *this = read;
    return true;
}
