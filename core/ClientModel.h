#pragma once
// The model of hubs, groups and devices together with the rules that act on
// it: use and release, bind answers and retries, hook commands, device
// passwords and auto-use. LocalApplication owns one, binds it at start and
// stops it at shut-down; the parts reach each other only through here.

#include <wx/event.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/AutoUseRules.h"
#include "core/BindAcks.h"
#include "core/BindRetries.h"
#include "core/Bus.h"
#include "core/ClientHooks.h"
#include "core/DaemonUserPrompter.h"
#include "core/DelayScheduler.h"
#include "core/DevicePasswords.h"
#include "core/DeviceUse.h"
#include "core/HubModel.h"
#include "core/ModelSeams.h"

class Application;
class ConfigTransactions;
class ShellHookRunner;

class ClientModel {
public:
    // A hook command that has not ended by then is stopped.
    static constexpr std::chrono::seconds kDefaultHookTimeout{60};

    ClientModel(Application& app, ConfigTransactions& transactions,
                std::chrono::milliseconds hookTimeout = kDefaultHookTimeout);
    ~ClientModel();
    ClientModel(const ClientModel&) = delete;
    ClientModel& operator=(const ClientModel&) = delete;

    // Binds every bus handler of the model and its rules (main thread).
    void bindEvents();
    // Shut-down: unbinds, cancels every delayed action and ends the hook
    // commands still running. Nothing of the model runs afterwards.
    void stop();

    // The client driver reports a device attached to the local kernel; the
    // after-bind hook then runs on the main thread. Any thread.
    void deviceAttached(uint32_t address, uint16_t connectionId);

    // Applies to hook commands started afterwards (tests shorten it).
    void setHookTimeout(std::chrono::milliseconds timeout);

    ModelSeams& seams() { return seams_; }
    HubModel& model() { return model_; }
    DelayScheduler& delays() { return delays_; }
    DevicePasswords& passwords() { return passwords_; }
    AutoUseRules& autoUse() { return autoUse_; }

private:
    DaemonUserPrompter daemonPrompter_;
    ModelSeams seams_;
    DelayScheduler delays_;
    std::unique_ptr<ShellHookRunner> hookRunner_;
    HubModel model_;
    ClientHooks hooks_;
    AutoUseRules autoUse_;
    BindRetries retries_;
    DevicePasswords passwords_;
    DeviceUse deviceUse_;
    BindAcks bindAcks_;
    BusBindings bindings_;
    bool stopped_ = false;
    // Last, so it goes first: calls queued from other threads die with it.
    wxEvtHandler mainThread_;
};
