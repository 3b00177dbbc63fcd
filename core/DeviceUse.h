#pragma once
// Requests to use and release devices and groups: each is checked against
// the model, the user's hook command runs first where there is one, and the
// request then goes to the hub connection (EVT_PERFORM_...). Hook commands
// run without the model lock and without holding up the bus; the request
// follows when the command has ended (or was stopped at its time-out).
//
// The after-bind hook runs when the client driver reports the device
// attached to the local kernel, not when the hub acknowledges the bind, and
// only once for each use this client asked for (AskedUses).

#include <wx/event.h>

#include <cstdint>

class Application;
class BusBindings;
class ClientHooks;
class DelayScheduler;
class HubModel;
struct ModelSeams;

class DeviceUse {
public:
    // Seconds between switching a port off and on again.
    static constexpr int kPowerCycleSeconds = 1;

    DeviceUse(HubModel& model, ClientHooks& hooks, DelayScheduler& delays, ModelSeams& seams);

    void bindEvents(BusBindings& bindings);

    // The client driver attached the device: the after-bind hook runs.
    // Main thread.
    void handleDeviceAttached(uint32_t address, uint16_t connectionId);

    // Bus handlers.
    void handleUseDevice(wxThreadEvent& event);
    void handleStopUsingDevice(wxThreadEvent& event);
    void handleUseGroup(wxThreadEvent& event);
    void handleStopUsingGroup(wxThreadEvent& event);
    void handleStopUsingAllGroups(wxThreadEvent& event);
    void handleUseDeviceWhenAvailable(wxThreadEvent& event);
    void handleUseGroupWhenAvailable(wxThreadEvent& event);
    void handlePowerCyclePort(wxThreadEvent& event);
    void handleIgnoreDevice(wxThreadEvent& event);

private:
    HubModel& model_;
    ClientHooks& hooks_;
    DelayScheduler& delays_;
    ModelSeams& seams_;
};
