#pragma once
// The hub's answer to, or notice of, a group unbind: reason 2 means another
// client put this one off the group.

#include <wx/object.h>

#include <cstdint>

class GroupUnbindAckEvent : public wxObject {
public:
    uint32_t group = 0;
    uint16_t connectionId = 0;
    int32_t reason = 0;
};
