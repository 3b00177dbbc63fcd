#pragma once
// A finder reports a hub: the transport it made for the hub, itself, and the
// hub's address and port joined by a colon. The transport goes with the
// message: the connection manager takes it over, and a report nobody takes
// (no manager bound any more, the application gone) frees it with its last
// copy. The finder is only named, never owned.

#include <wx/object.h>
#include <wx/string.h>

#include "core/records/HandedOver.h"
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

    HandedOver<Transport> transport;
    LookupService* service = nullptr;
    wxString name;
};
