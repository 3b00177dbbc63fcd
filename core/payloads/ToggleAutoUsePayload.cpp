/*
 * Carries a hub's texts, a device's product and vendor ids, its address, connection id and record
 * state to and from XML. Copying routes the three strings through ownedText and copies the five
 * numbers directly. deserialize reads the eight attributes in order and replaces the payload only
 * if all of them are read.
 */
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
    // Guarded so that a self-assignment does not rebuild the strings from themselves.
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
    // state is a uint8_t that goes through the int64_t overload, so it prints as digits.
    writer.integer("state", state);
    return writer.finish();
}

bool ToggleAutoUsePayload::deserialize(const wxString& text) {
    return PayloadXmlReader::readAll(
        text, this, [](const PayloadXmlReader& in, ToggleAutoUsePayload& out) {
            // The uint16_t ids take leading digits up to 65535, so "65536" fails and "12ab" reads
            // as 12. Only the address must be the entire value.
            return in.text("serverSerial", &out.serverSerial) &&
                   in.text("serverName", &out.serverName) &&
                   in.text("serverInterfaceName", &out.serverInterfaceName) &&
                   in.number("idProduct", NumberForm::LeadingNumber, &out.idProduct) &&
                   in.number("idVendor", NumberForm::LeadingNumber, &out.idVendor) &&
                   in.number("address", NumberForm::WholeValue, &out.address) &&
                   in.number("connectionId", NumberForm::LeadingNumber, &out.connectionId) &&
                   in.number("state", NumberForm::LeadingNumber, &out.state);
        });
}
