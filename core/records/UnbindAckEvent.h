#pragma once
// The hub's answer to, or notice of, a device unbind: reason 2 means another
// client put this one off the device.

#include <wx/object.h>

#include <cstdint>

class UnbindAckEvent : public wxObject {
public:
    uint32_t address = 0;
    uint16_t connectionId = 0;
    int32_t reason = 0;
};
