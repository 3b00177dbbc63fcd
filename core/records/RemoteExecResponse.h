#pragma once
// The hub's enciphered answer to a remote-execution request, with the
// connection it arrived on: the administration dialog reads only the answers
// of its own hub.

#include <wx/object.h>

#include <cstdint>

#include "core/records/OwnedByteBuffer.h"

class RemoteExecResponse : public wxObject, public OwnedByteBuffer {
public:
    uint32_t connectionId = 0;
};
