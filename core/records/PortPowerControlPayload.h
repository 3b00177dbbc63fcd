#pragma once
// Switch the power of one hub port: on 1 = power on, 0 = off.

#include <wx/object.h>

#include <cstdint>

class PortPowerControlPayload : public wxObject {
public:
    uint32_t address = 0;
    uint16_t connectionId = 0;
    uint8_t on = 0;
};
