#pragma once
// The window asks the user for the password of this device.

#include <wx/object.h>

#include <cstdint>

class RequestDevicePasswordPayload : public wxObject {
public:
    uint32_t address = 0;
    uint16_t connectionId = 0;
};
