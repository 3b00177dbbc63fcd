#pragma once
// A message that needs no data beyond its id.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class EmptyPayload : public SerializablePayload {
public:
    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;
};
