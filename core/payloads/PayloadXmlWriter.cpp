/*
 * Builds one payload's XML text one attribute at a time: the constructor opens the element, each
 * integer, text or fixed call appends an attribute in call order, and finish closes the element
 * and returns the printer's buffer.
 */
#include "core/payloads/PayloadXmlWriter.h"

#include <charconv>

PayloadXmlWriter::PayloadXmlWriter(const char* elementName) {
    printer_.OpenElement(elementName);
}

PayloadXmlWriter::PayloadXmlWriter(const char* elementName, int32_t eventId)
    : PayloadXmlWriter(elementName) {
    integer("eventId", eventId);
}

void PayloadXmlWriter::integer(const char* name, int64_t value) {
    char buffer[24];
    // 24 bytes hold the longest int64_t, which is 20 characters, plus the terminator.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    printer_.PushAttribute(name, buffer);
}

void PayloadXmlWriter::text(const char* name, const wxString& value) {
    printer_.PushAttribute(name, value.utf8_str().data());
}

void PayloadXmlWriter::fixed(const char* name, float value) {
    // Independent of the process locale: a reader elsewhere expects a point.
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, 6);
    *result.ptr = '\0';
    printer_.PushAttribute(name, buffer);
}

wxString PayloadXmlWriter::finish() {
    printer_.CloseElement();
    // CStrSize counts the terminating NUL, which the -1 drops.
    return wxString::FromUTF8(printer_.CStr(), printer_.CStrSize() - 1);
}
