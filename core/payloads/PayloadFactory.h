#pragma once
// The payload classes a local client may send with the control command
// "EVT,", chosen by the name of the XML element. No other class can be made
// this way: records with pointers or buffers never come from outside.

#include <wx/string.h>

#include <memory>

#include "core/payloads/SerializablePayload.h"

class PayloadFactory {
public:
    // A default-constructed payload of the class named elementName (exact
    // spelling), or null for any other name.
    static std::unique_ptr<SerializablePayload> create(const wxString& elementName);

    // Posts a payload made by create() under id as its own class, the class a
    // handler reads back. False, and nothing posted, for any other class.
    static bool post(int id, const SerializablePayload& payload);
};
