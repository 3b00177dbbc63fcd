#pragma once
// The application core of the window and console variants: the Application
// that every component reaches. It reads the command line, runs a control
// command or hands over to a running instance, starts the process's parts
// and shuts them down again. It owns the configuration store, the log
// target, the control channel's server, the controller and the client
// driver; the parts that live in higher layers are made through
// `components`.

#include <wx/app.h>
#include <wx/cmdline.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "core/AppComponents.h"
#include "core/Application.h"
#include "core/AutoFindSwitch.h"
#include "core/Bus.h"
#include "core/ClientDriverSlot.h"
#include "core/ClientModel.h"
#include "core/ClientStateXml.h"
#include "core/ConfigStore.h"
#include "core/DebugMode.h"
#include "core/DeviceListText.h"
#include "core/ModelQueries.h"
#include "core/ModelTexts.h"
#include "core/ProcessHubLineLimiter.h"
#include "core/ThreadLog.h"
#include "core/UserPrompter.h"

class ClientDriver;
class ControlServer;
class CustomLog;
class HubConnections;
class SigtermWatcher;
class wxTimer;

class LocalApplication : public Application, public ClientDriverSlot {
public:
    // Registers itself as the process's Application until it is destroyed.
    explicit LocalApplication(wxAppConsole* applicationObject);
    ~LocalApplication() override;
    LocalApplication(const LocalApplication&) = delete;
    LocalApplication& operator=(const LocalApplication&) = delete;

    // --- Command line (the toolkit's application class forwards to these) ---
    // Declares the options and the trailing command words.
    static void OnInitCmdLineImpl(wxCmdLineParser& parser);
    // Stores what the parser found; true.
    bool OnCmdLineParsedImpl(wxCmdLineParser& parser);
    // Print the usage text and end the process: with 0 after -h, with
    // EXIT_CODE_FAILED after a command-line error.
    static bool OnCmdLineHelpImpl(wxCmdLineParser& parser);
    static bool OnCmdLineErrorImpl(wxCmdLineParser& parser);
    // The toolkit's OnInit: parses the command line, then runs a control
    // command, hands over to a running instance, or starts (daemonising
    // first with -n). True only when the main loop is to run.
    bool OnInitImpl();
    // The report of a fatal signal (signal context).
    static void OnFatalExceptionImpl();
    // Releases what start made and puts the toolkit's own log target back.
    // The toolkit deletes whatever log target is active in its cleanup, before
    // it deletes the application object, so the shell calls this first: from
    // OnExit, or when OnInit returns false. Idempotent.
    void closeDown();

    // --- Start and shut-down ---
    // The second stage of start-up; true when the main loop may run.
    bool start();
    // Shut-down: the first exit request starts a chain through the client
    // driver and the connection manager that ends here. Also ends the
    // process when the chain has not come back within `shutdownBound`.
    void shutdown();
    // Makes and starts the client driver when there is none; true when one
    // is there afterwards. Main thread.
    bool ensureClientDriver() override;
    // Devices attached to the local kernel now; 0 without a driver.
    unsigned getAttachedDeviceCount() override;
    // The core's yes/no question, answered by the controller (the daemon's
    // answers yes); wxNO when there is no controller. `style` is the icon;
    // the Yes and No buttons are added.
    int askQuestion(const wxString& text, long style);
    // A worker's password request, answered by the controller (the daemon's
    // logs it and gives nothing); false when there is no controller.
    bool askPassword(const wxString& prompt, wxString* answer);
    // A text for the user of the command line: the -r file, else the
    // toolkit's message output (standard output).
    void responseOutputter(const wxString& text);

    // The parts made through higher layers; set before OnInitImpl or start.
    AppComponents components;
    // The client driver, or null until a device is first used. Connections
    // read it from other threads; clientDriverOwner_ holds it.
    std::atomic<ClientDriver*> clientDriver{nullptr};
    // How long the shut-down chain may take before the process ends anyway.
    std::chrono::milliseconds shutdownBound{std::chrono::seconds(20)};

    bool daemonMode = false;     // -n
    bool adminMode = false;      // "/General/AdminMode"
    bool helpRequested = false;  // -h
    wxString controlCommand;     // -t value, else the trailing words
    wxString redirectFile;       // -r value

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
    // Hub connections now (the debug-mode switch needs exactly one).
    int getConnectionCount();

    // The model's names, texts and switches, as the control channel uses them.
    ModelAccess* modelAccess() override { return &queries_; }
    AutoFindSwitch& autoFind() { return autoFind_; }
    DebugMode& debugSwitch() { return debugSwitch_; }
    // The marker of the current (or last) debug period.
    const wxString& debugMarker() const { return debugSwitch_.marker(); }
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
    ModelTexts texts_{*this, model_->model()};
    DeviceListText listing_{*this, model_->model(), texts_};
    ClientStateXml stateXml_{*this, model_->model()};
    AutoFindSwitch autoFind_{*this};
    DebugMode debugSwitch_{*this, debugSeams()};
    ModelQueries queries_{*model_, texts_, listing_, stateXml_, autoFind_};
    std::unique_ptr<CustomLog> log_;
    ProcessLogTargets previousLog_;
    // Lines hubs make us log: news written, repeats counted, while the
    // process runs.
    ProcessHubLineLimiter hubLines_;

    DebugMode::Seams debugSeams();

    // --- Start and shut-down ---
    void bindEvents();
    void unbindEvents();
    void initAdminIfSet();
    bool startIpcServer();
    bool daemonize();
    void runControlCommand();
    void handOverToRunningInstance(const wxString& isServiceReply);
    Result<wxString> sendRequest(const wxString& request);
    bool createController();
    void startSigtermWatcher();
    void releaseComponents();
    void handleAppExitRequest(wxThreadEvent& event);
    void handleConnectionManagerStopped(wxThreadEvent& event);
    void handleInstallServiceRequest(wxThreadEvent& event);
    static void assertHandler(const wxString& file, int line, const wxString& function,
                              const wxString& condition, const wxString& message);

    BusBindings bindings_;
    // The model asks the user through the controller: the window shows its
    // dialogs, the daemon's controller answers at once.
    class ControllerPrompter : public UserPrompter {
    public:
        explicit ControllerPrompter(LocalApplication& app) : app_(app) {}
        int askQuestion(const wxString& text, long style) override {
            return app_.askQuestion(text, style);
        }
        bool askPassword(const wxString& prompt, wxString* answer) override {
            return app_.askPassword(prompt, answer);
        }

    private:
        LocalApplication& app_;
    };
    ControllerPrompter prompter_{*this};
    // Stands in for the connection manager when the process has none (as in
    // tests of the core): answers its shut-down request at once.
    BusBindings managerStandIn_;
    void createConnectionManager();
    std::unique_ptr<HubConnections> connectionManager_;
    // The driver published in clientDriver; goes before the manager.
    std::unique_ptr<ClientDriver> clientDriverOwner_;
    std::unique_ptr<ControlServer> ipcServer_;
    std::unique_ptr<SigtermWatcher> sigterm_;
    std::unique_ptr<wxTimer> shutdownTimer_;
    bool shutDown_ = false;
    wxAssertHandler_t previousAssertHandler_ = nullptr;
    // The C library's character set before this object took the user's.
    std::string previousCharacterSet_;
};
