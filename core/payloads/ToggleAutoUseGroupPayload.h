#pragma once
// Flip auto-use of one group of a hub; state is the group's record state.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class ToggleAutoUseGroupPayload : public SerializablePayload {
public:
    ToggleAutoUseGroupPayload() = default;
    ToggleAutoUseGroupPayload(const ToggleAutoUseGroupPayload& other);
    ToggleAutoUseGroupPayload& operator=(const ToggleAutoUseGroupPayload& other);

    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    wxString serverSerial;
    wxString serverName;
    wxString serverInterfaceName;
    uint32_t group = 0;
    uint16_t connectionId = 0;
    uint8_t state = 0;
};
