#pragma once
// The hub's answers to device and group binds and unbinds: saving a pending
// password after a good bind, telling the user what went wrong, retrying and
// switching auto-use off after failures, the device-password exchange, and
// noting when another client took a device or group away.
//
// Bind codes (set by the protocol handler from the hub's answer): 0 bound,
// 1 the hub failed, 4 not authorised, 6 a password is needed, 7 the device's
// group is held by another client.

#include <wx/event.h>

#include <cstdint>

class Application;
class AutoUseRules;
class BindAckEvent;
class BindRetries;
class BusBindings;
class ClientHooks;
class DevicePasswords;
class GroupBindAckEvent;
class GroupUnbindAckEvent;
class HubModel;
class UnbindAckEvent;

class BindAcks {
public:
    BindAcks(Application& app, HubModel& model, ClientHooks& hooks, DevicePasswords& passwords,
             BindRetries& retries);

    void bindEvents(BusBindings& bindings);

    // Bus handlers.
    void handleDeviceBindAck(wxThreadEvent& event);
    void handleGroupBindAck(wxThreadEvent& event);
    void handleDeviceUnbindAck(wxThreadEvent& event);
    void handleGroupUnbindAck(wxThreadEvent& event);

    void handleBindAckSucceeded(const BindAckEvent& ack);
    void handleBindAckFailed(const BindAckEvent& ack);
    void handleGroupBindAckFailed(const GroupBindAckEvent& ack);
    void handleUnbindAck(const UnbindAckEvent& ack);
    void handleGroupUnbindAck(const GroupUnbindAckEvent& ack);

private:
    // The hub wants the device's password: the saved one is sent, else the
    // user is asked, unless the use was `automatic` (then only logged).
    void askForDevicePassword(uint32_t address, uint16_t connectionId, bool automatic);

    Application& app_;
    HubModel& model_;
    ClientHooks& hooks_;
    DevicePasswords& passwords_;
    BindRetries& retries_;
};
