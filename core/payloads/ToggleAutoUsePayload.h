#pragma once
// Flip auto-use of one device of a hub; state is the device's record state.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class ToggleAutoUsePayload : public SerializablePayload {
public:
    ToggleAutoUsePayload() = default;
    ToggleAutoUsePayload(const ToggleAutoUsePayload& other);
    ToggleAutoUsePayload& operator=(const ToggleAutoUsePayload& other);

    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    wxString serverSerial;
    wxString serverName;
    wxString serverInterfaceName;
    uint16_t idProduct = 0;
    uint16_t idVendor = 0;
    uint32_t address = 0;
    uint16_t connectionId = 0;
    uint8_t state = 0;
};
