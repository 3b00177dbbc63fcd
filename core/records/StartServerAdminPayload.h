#pragma once
// The hub's enciphered administration package, for the hub administration
// dialog.

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>

#include "core/records/OwnedByteBuffer.h"

class StartServerAdminPayload : public wxObject, public OwnedByteBuffer {
public:
    StartServerAdminPayload() = default;
    StartServerAdminPayload(const StartServerAdminPayload& other);
    StartServerAdminPayload& operator=(const StartServerAdminPayload& other);

    uint32_t connectionId = 0;
    wxString hubName;
};
