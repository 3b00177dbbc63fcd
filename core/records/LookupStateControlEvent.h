#pragma once
// Finder control: start, stop or refresh the finder named serviceName, or
// every finder when the name is empty.

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>

#include "core/records/OwnedText.h"

enum LookupCommand : int32_t { LOOKUP_START = 0, LOOKUP_STOP = 1, LOOKUP_REFRESH = 2 };

class LookupStateControlEvent : public wxObject {
public:
    LookupStateControlEvent() = default;
    LookupStateControlEvent(const wxString& serviceName, int32_t command)
        : serviceName(ownedText(serviceName)), command(command) {}
    LookupStateControlEvent(const LookupStateControlEvent& other)
        : wxObject(), serviceName(ownedText(other.serviceName)), command(other.command) {}
    LookupStateControlEvent& operator=(const LookupStateControlEvent& other) {
        if (this != &other) {
            serviceName = ownedText(other.serviceName);
            command = other.command;
        }
        return *this;
    }

    wxString serviceName;
    int32_t command = 0;
};
