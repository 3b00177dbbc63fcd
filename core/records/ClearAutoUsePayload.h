#pragma once
// Delete the auto-use settings: only the target "*" (everything) has an
// effect.

#include <wx/object.h>
#include <wx/string.h>

#include "core/records/OwnedText.h"

class ClearAutoUsePayload : public wxObject {
public:
    ClearAutoUsePayload() = default;
    ClearAutoUsePayload(const ClearAutoUsePayload& other)
        : wxObject(), target(ownedText(other.target)) {}
    ClearAutoUsePayload& operator=(const ClearAutoUsePayload& other) {
        if (this != &other)
            target = ownedText(other.target);
        return *this;
    }

    wxString target;
};
