/*
 * Writes an element holding only the message id; reading reports only whether PayloadXmlReader
 * accepted the text, and no attribute is read.
 */
#include "core/payloads/EmptyPayload.h"

#include "core/payloads/PayloadXmlReader.h"
#include "core/payloads/PayloadXmlWriter.h"

wxString EmptyPayload::serialize(int32_t eventId) const {
    PayloadXmlWriter writer("EmptyPayload", eventId);
    return writer.finish();
}

bool EmptyPayload::deserialize(const wxString& text) {
    return PayloadXmlReader(text).ok();
}
