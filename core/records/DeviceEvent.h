#pragma once
// One device of a hub at one moment, built from the hub's device information
// (and again by the model when a nickname changes). State 0 means the device
// is gone, 1 free, 2 in use; this client holds the device when
// connectionUUID equals boundConnectionUUID.

#include <wx/object.h>
#include <wx/string.h>

#include <array>
#include <cstdint>

class DeviceEvent : public wxObject {
public:
    DeviceEvent() = default;
    DeviceEvent(const DeviceEvent& other);
    DeviceEvent& operator=(const DeviceEvent& other);

    wxString vendor;
    wxString product;
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint32_t address = 0;
    uint16_t connectionId = 0;
    uint8_t group = 0;
    uint8_t state = 0;
    wxString serverSerial;
    wxString serverName;
    wxString serverInterfaceName;
    wxString deviceSerial;
    std::array<uint8_t, 16> connectionUUID{};
    std::array<uint8_t, 16> boundConnectionUUID{};
    std::array<uint8_t, 4> boundConnectionIp{};
    std::array<uint8_t, 16> boundConnectionIp6{};
    wxString boundClientHostname;
    wxString nickname;
    wxString localName;
    wxString clientId;
    uint8_t numConfigurations = 0;
    uint8_t numInterfacesInFirstConfiguration = 0;
    uint8_t firstInterfaceClass = 0;
    uint8_t firstInterfaceSubClass = 0;
    uint8_t firstInterfaceProtocol = 0;
    bool hideClientInfo = false;
};
