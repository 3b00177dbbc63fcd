#pragma once
// A finder reports a hub: the transport it made for the hub, itself, and the
// hub's address and port joined by a colon. The pointers are handed on, never
// owned: the connection manager takes the transport over.

#include <wx/object.h>
#include <wx/string.h>

#include "core/records/OwnedText.h"

class Transport;
class LookupService;

class LookupStateChangePayload : public wxObject {
public:
    LookupStateChangePayload() = default;
    LookupStateChangePayload(const LookupStateChangePayload& other)
        : wxObject(),
          transport(other.transport),
          service(other.service),
          name(ownedText(other.name)) {}
    LookupStateChangePayload& operator=(const LookupStateChangePayload& other) {
        if (this != &other) {
            transport = other.transport;
            service = other.service;
            name = ownedText(other.name);
        }
        return *this;
    }

    Transport* transport = nullptr;
    LookupService* service = nullptr;
    wxString name;
};
