#pragma once
// The hub's enciphered answer to a remote-execution request, with the
// connection it arrived on: the administration dialog reads only the answers
// of its own hub.

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>

#include "core/records/OwnedByteBuffer.h"

class RemoteExecResponse : public wxObject, public OwnedByteBuffer {
public:
    RemoteExecResponse() = default;
    RemoteExecResponse(const RemoteExecResponse& other);
    RemoteExecResponse& operator=(const RemoteExecResponse& other);

    uint32_t connectionId = 0;
    // The hub as the log names it ("VX02-Hub (10.0.0.5:18574)"), for the
    // lines about answers that are dropped.
    wxString hub;
};
