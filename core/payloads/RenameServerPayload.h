/*
 * Declares three strings whose copy constructor and assignment route each string through
 * ownedText.
 */
#pragma once
// Store the user's nickname of a hub.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class RenameServerPayload : public SerializablePayload {
public:
    // Declaring the copy constructor removes the implicit default constructor, so it is restored
    // here.
    RenameServerPayload() = default;
    RenameServerPayload(const RenameServerPayload& other);
    RenameServerPayload& operator=(const RenameServerPayload& other);

    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    wxString hostnameColonPort;
    wxString serverSerial;
    wxString serverName;
};
