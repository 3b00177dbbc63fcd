#pragma once
// A hub's host and port: add, remove, hide or unhide a hub.

#include <wx/string.h>

#include <cstdint>

#include "core/payloads/SerializablePayload.h"

class HostPortPayload : public SerializablePayload {
public:
    HostPortPayload() = default;
    HostPortPayload(const wxString& host, int32_t port);
    HostPortPayload(const HostPortPayload& other);
    HostPortPayload& operator=(const HostPortPayload& other);

    wxString serialize(int32_t eventId) const override;
    bool deserialize(const wxString& text) override;

    wxString host;
    int32_t port = 0;
};
