#pragma once
// Debug mode on or off for the client driver. timestamp is the marker of the
// moment debug mode went on; it is sent with both messages so that the driver's
// system-log lines can be found again.

#include <wx/object.h>
#include <wx/string.h>

#include "core/records/OwnedText.h"

class SetDebugLevelPayload : public wxObject {
public:
    SetDebugLevelPayload() = default;
    SetDebugLevelPayload(const SetDebugLevelPayload& other)
        : wxObject(), on(other.on), timestamp(ownedText(other.timestamp)) {}
    SetDebugLevelPayload& operator=(const SetDebugLevelPayload& other) {
        if (this != &other) {
            on = other.on;
            timestamp = ownedText(other.timestamp);
        }
        return *this;
    }

    bool on = false;
    wxString timestamp;
};
