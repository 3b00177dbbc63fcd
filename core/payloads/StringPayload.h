#pragma once
// One text: a known hub given by its 22-character hub id.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class StringPayload : public SerializablePayload {
public:
    StringPayload() = default;
    StringPayload(const StringPayload& other);
    StringPayload& operator=(const StringPayload& other);

    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    wxString string;
};
