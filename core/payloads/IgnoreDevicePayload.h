#pragma once
// Ignore devices of this vendor and product id on one hub connection.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class IgnoreDevicePayload : public SerializablePayload {
public:
    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint16_t connectionId = 0;
};
