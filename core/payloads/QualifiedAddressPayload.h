#pragma once
// A device on one hub connection: the request to use, release or
// power-cycle it.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class QualifiedAddressPayload : public SerializablePayload {
public:
    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    uint32_t address = 0;
    uint16_t connectionId = 0;
};
