#pragma once
// A group on one hub connection: the request to use or release it. Group
// numbers are 8-bit in the hub's records, so a larger number is refused
// when read.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class QualifiedGroupPayload : public SerializablePayload {
public:
    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    uint32_t group = 0;
    uint16_t connectionId = 0;
};
