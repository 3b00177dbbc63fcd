#pragma once
// Writes the XML element of one payload with tinyxml2's printer in its
// default (indenting) mode: the text ends with a line break, and the five XML
// special characters in values become entities.

#include <tinyxml2.h>
#include <wx/string.h>

#include <cstdint>

class PayloadXmlWriter {
public:
    explicit PayloadXmlWriter(const char* elementName);
    // The usual start: the element and its first attribute "eventId".
    PayloadXmlWriter(const char* elementName, int32_t eventId);

    void integer(const char* name, int64_t value);       // decimal
    void text(const char* name, const wxString& value);  // UTF-8
    void fixed(const char* name, float value);           // six decimals, as "%f"

    // Closes the element and returns the whole text.
    wxString finish();

private:
    tinyxml2::XMLPrinter printer_;
};
