#pragma once
// The hub's answer to a group bind: error 0 means this client now uses the
// group, any other value is the hub's failure code.

#include <wx/object.h>

#include <cstdint>

class GroupBindAckEvent : public wxObject {
public:
    uint32_t group = 0;
    uint16_t connectionId = 0;
    int32_t error = 0;
};
