#pragma once
// The application core of the window and console variants: the Application
// that every component reaches. It owns the configuration store and the log
// target; start, shut-down and the model of hubs, groups and devices are
// added here as they are built.

#include <wx/app.h>

#include <memory>

#include "core/Application.h"
#include "core/ClientModel.h"
#include "core/ConfigStore.h"

class CustomLog;

class LocalApplication : public Application {
public:
    // Registers itself as the process's Application until it is destroyed.
    explicit LocalApplication(wxAppConsole* applicationObject);
    ~LocalApplication() override;
    LocalApplication(const LocalApplication&) = delete;
    LocalApplication& operator=(const LocalApplication&) = delete;

    // Builds the log target chosen by `logTarget` and makes it the toolkit's
    // active target: "" for ~/.Varnexa/vnx.log (whatever -c says),
    // "OSEventLog" for syslog, "MemoryLog" for memory, else that file.
    void initLog();
    // Opens the configuration file named by `configPath` (or the default one)
    // and stores its absolute path back in `configPath`.
    void initializeAndLoadConfig();

    bool configWriteString(const wxString& key, const wxString& value) override;
    bool configWriteBool(const wxString& key, bool value) override;
    bool configWriteInt(const wxString& key, int value, bool flush) override;
    bool configReadString(const wxString& key, wxString* out) override;
    bool configReadString(const wxString& key, wxString* out,
                          const wxString& defaultValue) override;
    wxString configReadString(const wxString& key, const wxString& defaultValue) override;
    bool configReadLong(const wxString& key, long* out, long defaultValue) override;
    long configReadLong(const wxString& key, long defaultValue) override;
    int configReadInt(const wxString& key, int defaultValue) override;
    bool configReadBool(const wxString& key, bool defaultValue) override;
    void configReset() override;
    wxString getConnectionIpAsString(uint16_t connectionId) override;
    wxString getSslPeerInfoString(uint16_t connectionId) override;
    wxString certList(const wxString& folder) override;
    bool certAdd(const wxString& name, const wxString& contents) override;
    bool certRemove(const wxString& name) override;
    wxString showLog() override;
    // Safe from any thread (the connect threads keep certificates beside it).
    wxString getConfigPath() override;
    wxString getConfigFolder() override;

    // -l value; initLog puts the default log file's path in place of "".
    wxString logTarget;
    // -c value; initializeAndLoadConfig puts the absolute path in its place.
    // Main thread only: other threads use getConfigPath.
    wxString configPath;

    // --- The model of hubs, groups and devices and the rules acting on it ---
    // Binds the model's handlers; start calls it while binding its own.
    void bindModelEvents();
    // Shut-down: unbinds the model, cancels its delayed actions and ends
    // running hook commands.
    void stopModel();
    ClientModel& clientModel() { return *model_; }
    // The first connected hub whose name equals `name` ignoring case, or -1.
    int getConnectionIdByHubName(const wxString& name);
    // The qualified hub name of a connection; empty when it is not connected.
    wxString getQualifiedHubName(uint16_t connectionId);
    // Called by the client driver, from any thread, once a device is
    // attached to the local kernel.
    void deviceAttached(uint32_t address, uint16_t connectionId);

protected:
    // Every bind and every post of the process goes to this object.
    wxAppConsole* applicationObject;

private:
    ConfigStore config_;
    // After the configuration, so it goes before it.
    std::unique_ptr<ClientModel> model_ = std::make_unique<ClientModel>(*this, config_);
    std::unique_ptr<CustomLog> log_;
    wxLog* previousLog_ = nullptr;
};
