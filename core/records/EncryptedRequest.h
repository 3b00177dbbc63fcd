#pragma once
// An enciphered request of the hub administration dialog, for the protocol
// handler of connectionId.

#include <wx/object.h>

#include <cstdint>

#include "core/records/OwnedByteBuffer.h"

class EncryptedRequest : public wxObject, public OwnedByteBuffer {
public:
    uint32_t connectionId = 0;
};
