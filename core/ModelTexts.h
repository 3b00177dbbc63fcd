#pragma once
// The information blocks of a hub, a device and a group ("HUB INFO",
// "DEVICE INFO", "GROUP INFO" and the full listing), the auto-use marker and
// the parts of these texts that the listing shares. Every hub-supplied text
// is made printable first, so a name holding a line feed cannot forge lines
// and no control byte can end a reply of the control channel early.
//
// Main thread. Each block takes the model lock; built inside the listing it
// runs under the listing's hold.

#include <wx/string.h>

#include <cstdint>

class Application;
class ConnectionEvent;
class DeviceEvent;
class HubModel;

class ModelTexts {
public:
    ModelTexts(Application& app, HubModel& model);

    // Empty when the model has no such connection, device or group.
    wxString getHubInfoText(uint16_t connectionId);
    wxString getDeviceInfoText(uint32_t address, uint16_t connectionId);
    wxString getGroupInfoText(uint32_t group, uint16_t connectionId);
    // The block of a device record in hand: `covered` when an auto-use
    // setting covers its group (the hub's, the group's or all).
    static wxString deviceInfoText(const ConnectionEvent& hub, const DeviceEvent& device,
                                   bool covered);

    // "*" when enabled, else "+" when inherited, else " ".
    static wxString autoConnectMarker(bool inherited, bool enabled);
    // "enabled", "inherited" or "disabled" for those three markers.
    static wxString autoConnectWord(const wxString& marker);
    // The 1-based port numbers of the set bits, lowest first, one blank between.
    static wxString getPortListText(uint32_t portmask);

    // A blank and the quoted local name; empty without one.
    static wxString localNamePart(const wxString& localName);
    // "<hub name>.<item>", or for a hub without a name the number that the
    // control channel also accepts: the connection id times 2^32 plus the item.
    static wxString itemAddress(const ConnectionEvent& hub, uint32_t item);

private:
    Application& app_;
    HubModel& model_;
};
