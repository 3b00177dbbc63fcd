/*
 * Moves one string to and from the "string" attribute. Copies pass it through ownedText, and a
 * read succeeds whenever the text holds an element.
 */
#include "core/payloads/StringPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"
#include "core/records/OwnedText.h"

StringPayload::StringPayload(const StringPayload& other)
    : SerializablePayload(), string(ownedText(other.string)) {}

StringPayload& StringPayload::operator=(const StringPayload& other) {
    // Skipping self-assignment avoids rebuilding the string from itself.
    if (this == &other)
        return *this;
    string = ownedText(other.string);
    return *this;
}

wxString StringPayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("StringPayload", eventId);
    writer.text("string", string);
    return writer.finish();
}

bool StringPayload::deserialize(const wxString& text) {
    return PayloadXmlReader::readAll(text, this,
                                     [](const PayloadXmlReader& in, StringPayload& out) {
                                         // A missing attribute reads as empty, so
                                         // "<StringPayload/>" sets string to empty.
                                         return in.text("string", &out.string);
                                     });
}
