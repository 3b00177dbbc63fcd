#pragma once
// A bus payload with an XML form: one element named after the class whose
// attributes are the message id and the payload's fields. The local control
// command "EVT," carries this form.

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>

class SerializablePayload : public wxObject {
public:
    // The element for the message id the payload is meant to travel under
    // (the payload does not keep the id).
    virtual wxString serialize(int32_t eventId) const = 0;

    // Fills the fields from the first element of an XML text. False, with
    // every field untouched, when the text is not well-formed, holds no
    // element, lacks a number the class needs, or holds a number that does
    // not fit its field.
    virtual bool deserialize(const wxString& text) = 0;
};
