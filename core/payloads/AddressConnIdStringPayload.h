#pragma once
// A text for one device (or group, by number in address) of one hub
// connection: a nickname or a password.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class AddressConnIdStringPayload : public SerializablePayload {
public:
    AddressConnIdStringPayload() = default;
    AddressConnIdStringPayload(const AddressConnIdStringPayload& other);
    AddressConnIdStringPayload& operator=(const AddressConnIdStringPayload& other);

    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    uint32_t address = 0;
    uint16_t connectionId = 0;
    wxString string;
};
