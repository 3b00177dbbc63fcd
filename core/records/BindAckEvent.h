#pragma once
// The hub's answer to a device bind: error 0 means this client now uses the
// device, any other value is the hub's failure code.

#include <wx/object.h>

#include <cstdint>

class BindAckEvent : public wxObject {
public:
    uint32_t address = 0;
    uint16_t connectionId = 0;
    int32_t error = 0;
};
