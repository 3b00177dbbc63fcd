/*
 * Holds a hub host and port. Every construction and copy passes the host through ownedText. The
 * pair round-trips as host and port attributes of an element carrying the message id.
 */
#include "core/payloads/HostPortPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"
#include "core/records/OwnedText.h"

using NumberForm = PayloadXmlReader::NumberForm;

HostPortPayload::HostPortPayload(const wxString& host, int32_t port)
    : host(ownedText(host)), port(port) {}

HostPortPayload::HostPortPayload(const HostPortPayload& other)
    : SerializablePayload(), host(ownedText(other.host)), port(other.port) {}

HostPortPayload& HostPortPayload::operator=(const HostPortPayload& other) {
    if (this == &other)
        return *this;
    host = ownedText(other.host);
    port = other.port;
    return *this;
}

wxString HostPortPayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("HostPortPayload", eventId);
    writer.text("host", host);
    writer.integer("port", port);
    return writer.finish();
}

bool HostPortPayload::deserialize(const wxString& text) {
    return PayloadXmlReader::readAll(
        text, this, [](const PayloadXmlReader& in, HostPortPayload& out) {
            // A missing host reads as empty text rather than failing; the port takes a leading
            // number, so "8080/tcp" reads as 8080.
            return in.text("host", &out.host) &&
                   in.number("port", NumberForm::LeadingNumber, &out.port);
        });
}
