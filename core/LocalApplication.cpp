/*
 * Runs the client process from construction to exit. The constructor sets process-wide state
 * (character set, assert handler, ignored SIGPIPE, SIGTERM watcher, crash handling), and the
 * destructor undoes it in reverse. OnInitImpl sends a control command, hands over to a running
 * instance, or daemonizes and calls start. start brings up, in that order, the log, configuration,
 * language, an optional driver preload, the IPC server, the controller and the connection manager.
 * The replaceable parts come from the components hooks, any of which may be absent. An exit
 * request starts an event chain that ends in shutdown, bounded by a one-shot timer.
 */
#include "core/LocalApplication.h"

#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "core/CallbackTimer.h"
#include "core/ClientDriver.h"
#include "core/ConfigKeys.h"
#include "core/ConsoleController.h"
#include "core/ControlServer.h"
#include "core/CrashReport.h"
#include "core/Daemon.h"
#include "core/FileCustomLog.h"
#include "core/HubConnections.h"
#include "core/Language.h"
#include "core/MemoryCustomLog.h"
#include "core/PlatformInfo.h"
#include "core/PosixEventLog.h"
#include "core/ProcessExitCode.h"
#include "core/Product.h"
#include "core/SigtermWatcher.h"
#include "core/records/AppExitRequestPayload.h"
#include "core/records/MessageBoxEvent.h"

namespace {

// False both when the path does not exist and when it names something other than a folder.
bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path given on the command line, made absolute before the daemon changes
// its working folder to "/".
void makeAbsolute(wxString* path) {
    // An empty path means the option was not given, and it must stay empty rather than become the
    // working folder.
    if (path->empty())
        return;
    wxFileName name(*path);
    // Resolves against the current working folder, which is why this runs before daemonize.
    name.MakeAbsolute();
    *path = name.GetFullPath();
}

}  // namespace

LocalApplication::LocalApplication(wxAppConsole* applicationObject)
    : applicationObject(applicationObject) {
    // The toolkit leaves the C library in its "C" locale, in which no letter
    // outside ASCII converts. Texts a hub sends in its locale's encoding
    // (notices, messages) are read in the C library's current one: the
    // user's (LC_ALL, LC_CTYPE, LANG). Only the character set: numbers and
    // times keep the form the configuration file and the log rely on.
    const char* characterSet = setlocale(LC_CTYPE, nullptr);
    // Saved so the destructor can put the C library back; a null answer from setlocale is taken as
    // "C".
    previousCharacterSet_ = characterSet ? characterSet : "C";
    setlocale(LC_CTYPE, "");
    setApplication(this);
    // The previous handler is kept so the destructor can reinstate it.
    previousAssertHandler_ = wxSetAssertHandler(&LocalApplication::assertHandler);
    // With SIGPIPE ignored, writing to a closed socket or pipe fails with EPIPE instead of killing
    // the process.
    signal(SIGPIPE, SIG_IGN);
    sigterm_ = std::make_unique<SigtermWatcher>();
    CrashReport::prepare();
    wxHandleFatalExceptions(true);
    CrashReport::useAlternateStack();
}

LocalApplication::~LocalApplication() {
    closeDown();
    sigterm_.reset();
    wxHandleFatalExceptions(false);
    wxSetAssertHandler(previousAssertHandler_);
    // Cleared only while it still points at this object, so an application registered since is
    // left in place.
    if (getApplication() == this)
        setApplication(nullptr);
    setlocale(LC_CTYPE, previousCharacterSet_.c_str());
}

void LocalApplication::closeDown() {
    // After a refused start (or in a test) parts may still be there.
    releaseComponents();
    hubLines_.stop();
    // The process's previous targets are restored before log_ is destroyed, so the active target
    // never points at a deleted log.
    if (log_) {
        // Records buffered for our target are written before it goes.
        if (wxLog::GetActiveTarget() == log_.get())
            restoreProcessLogTarget(previousLog_);
        log_.reset();
    }
}

void LocalApplication::initLog() {
    wxFileName defaultFile(ConfigStore::defaultFolder(), "vnx.log");
    defaultFile.MakeAbsolute();
    const wxString defaultPath = defaultFile.GetFullPath();

    std::unique_ptr<CustomLog> target;
    // No -l option: the default file in the configuration's default folder, and logTarget records
    // that path for the controller created later.
    if (logTarget.empty()) {
        logTarget = defaultPath;
        target = std::make_unique<FileCustomLog>(defaultPath, defaultPath);
    } else if (logTarget == "OSEventLog") {
        target = std::make_unique<PosixEventLog>();
    } else if (logTarget == "MemoryLog") {
        target = std::make_unique<MemoryCustomLog>();
    } else {
        target = std::make_unique<FileCustomLog>(logTarget, defaultPath);
    }

    const ProcessLogTargets previous = setProcessLogTarget(target.get());
    // Only the first call records the targets that were there before ours. A repeat call would
    // otherwise save our own old log, which log_ is about to delete, as the target to restore.
    if (!log_)
        previousLog_ = previous;
    log_ = std::move(target);
}

void LocalApplication::initializeAndLoadConfig() {
    config_.initializeAndLoadConfig(configPath);
    // configPath takes the path the store actually uses, so later readers see it even when none
    // was given.
    configPath = config_.getConfigPath();
}

// These config and cert methods forward to the configuration store as they are.
bool LocalApplication::configWriteString(const wxString& key, const wxString& value) {
    return config_.writeString(key, value);
}

bool LocalApplication::configWriteBool(const wxString& key, bool value) {
    return config_.writeBool(key, value);
}

bool LocalApplication::configWriteInt(const wxString& key, int value, bool flush) {
    return config_.writeInt(key, value, flush);
}

bool LocalApplication::configReadString(const wxString& key, wxString* out) {
    return config_.readString(key, out);
}

bool LocalApplication::configReadString(const wxString& key, wxString* out,
                                        const wxString& defaultValue) {
    return config_.readString(key, out, defaultValue);
}

wxString LocalApplication::configReadString(const wxString& key, const wxString& defaultValue) {
    return config_.readString(key, defaultValue);
}

bool LocalApplication::configReadLong(const wxString& key, long* out, long defaultValue) {
    return config_.readLong(key, out, defaultValue);
}

long LocalApplication::configReadLong(const wxString& key, long defaultValue) {
    return config_.readLong(key, defaultValue);
}

int LocalApplication::configReadInt(const wxString& key, int defaultValue) {
    return config_.readInt(key, defaultValue);
}

bool LocalApplication::configReadBool(const wxString& key, bool defaultValue) {
    return config_.readBool(key, defaultValue);
}

void LocalApplication::configReset() {
    config_.reset();
}

wxString LocalApplication::getConnectionIpAsString(uint16_t connectionId) {
    // Without a connection manager (before createConnectionManager or after release), both texts
    // are empty.
    return connectionManager_ ? connectionManager_->getConnectionIpAsString(connectionId)
                              : wxString();
}

wxString LocalApplication::getSslPeerInfoString(uint16_t connectionId) {
    return connectionManager_ ? connectionManager_->getSslPeerInfoString(connectionId) : wxString();
}

wxString LocalApplication::certList(const wxString& folder) {
    return config_.certList(folder);
}

bool LocalApplication::certAdd(const wxString& name, const wxString& contents) {
    return config_.certAdd(name, contents);
}

bool LocalApplication::certRemove(const wxString& name) {
    return config_.certRemove(name);
}

// Empty while no log target exists.
wxString LocalApplication::showLog() {
    return log_ ? log_->getLogText() : wxString();
}

wxString LocalApplication::getConfigPath() {
    return config_.getConfigPath();
}

wxString LocalApplication::getConfigFolder() {
    return config_.getConfigFolder();
}

void LocalApplication::bindModelEvents() {
    model_->bindEvents();
}

void LocalApplication::stopModel() {
    model_->stop();
}

void LocalApplication::deviceAttached(uint32_t address, uint16_t connectionId) {
    model_->deviceAttached(address, connectionId);
}

// The connection manager's count; without a manager (as in tests of the
// core) the model's connections are the hub connections there are.
int LocalApplication::getConnectionCount() {
    if (connectionManager_)
        return connectionManager_->getConnectionCount();
    // The connection list is sized under the model's lock.
    HubModel::Lock held = model_->model().lock();
    return static_cast<int>(model_->model().connections().size());
}

// Each seam captures this, so the returned seams must not outlive the application.
DebugMode::Seams LocalApplication::debugSeams() {
    DebugMode::Seams seams;
    seams.connectionCount = [this] { return getConnectionCount(); };
    seams.askQuestion = [this](const wxString& text, long style) {
        return askQuestion(text, style);
    };
    seams.ensureClientDriver = [this] { return ensureClientDriver(); };
    return seams;
}

// --- Command line ---

void LocalApplication::OnInitCmdLineImpl(wxCmdLineParser& parser) {
    parser.SetLogo(wxString::Format("%s, ver %s", PROGRAM_TITLE, CLIENT_VERSION));
    parser.AddSwitch("h", "help", "Display this help", wxCMD_LINE_OPTION_HELP);
    parser.AddOption("c", "config", "Configuration file to use");
    parser.AddOption("t", "control", "Issue command (in quotes) to running client");
    parser.AddSwitch("e", "autofind-off", "Start with auto-find off");
    parser.AddSwitch("g", "start-minimized", "Start the Manager minimized");
    parser.AddOption(
        "r", "redirect",
        wxString("When used with ") + "option t" + ", redirect output to file instead of console");
    parser.AddOption("l", "log",
                     "Log file (or \"OSEventLog\" for syslog, \"MemoryLog\" for Memory log)");
    parser.AddSwitch("n", "daemon", "Run as a daemon");
    // Taken by main before the toolkit starts (the front end parses no
    // command line); listed here for the usage text.
    parser.AddLongSwitch("service-gui",
                         "Open the window on the daemon (-n) that runs for this user");
    parser.AddParam("command...", wxCMD_LINE_VAL_STRING,
                    wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
    // Only a dash starts an option; any other word is a parameter of the command.
    parser.SetSwitchChars("-");
    parser.EnableLongOptions();
}

bool LocalApplication::OnCmdLineParsedImpl(wxCmdLineParser& parser) {
    // Every field is cleared before being read, so a second parse keeps nothing from the first.
    logTarget.clear();
    parser.Found("l", &logTarget);
    configPath.clear();
    parser.Found("c", &configPath);
    controlCommand.clear();
    // -t wins over free parameters. Otherwise the parameters are joined by single blanks, so
    // parameters "list" and "devices" give "list devices".
    if (!parser.Found("t", &controlCommand)) {
        for (size_t i = 0; i < parser.GetParamCount(); ++i)
            controlCommand += parser.GetParam(i) + " ";
        // Removes the joining blank after the last parameter, and any blanks that parameter ended
        // with.
        while (controlCommand.EndsWith(" "))
            controlCommand.RemoveLast();
    }
    redirectFile.clear();
    parser.Found("r", &redirectFile);
    // Set now so a crash before start already knows the file; OnInitImpl sets it again once the
    // path is absolute.
    CrashReport::setResponseFile(std::string(redirectFile.fn_str()));
    helpRequested = parser.Found("h");
    // Without -e, autoFindAtStart keeps its value; it is never set back to true here.
    if (parser.Found("e"))
        autoFindAtStart = false;
    startMinimized = parser.Found("g");
    daemonMode = parser.Found("n");
    return true;
}

bool LocalApplication::OnCmdLineHelpImpl(wxCmdLineParser& parser) {
    std::puts(parser.GetUsageString().mb_str());
    // False tells the toolkit to stop after the usage text is shown.
    return false;
}

bool LocalApplication::OnCmdLineErrorImpl(wxCmdLineParser& parser) {
    std::puts(parser.GetUsageString().mb_str());
    setProcessExitCode(EXIT_CODE_FAILED);
    return false;
}

bool LocalApplication::OnInitImpl() {
    // The toolkit's own OnInit parses the command line through the overrides.
    if (!applicationObject->wxAppConsoleBase::OnInit())
        return false;
    // A control command never starts a client: it is sent, its answer is shown, and the process
    // ends.
    if (!controlCommand.empty()) {
        runControlCommand();
        return false;
    }
    // Any answer means an instance is already running. A failure (no sender, or nobody answering)
    // goes on to start this one.
    if (const Result<wxString> isService = sendRequest("IS SERVICE")) {
        handOverToRunningInstance(isService.value());
        return false;
    }
    if (daemonMode) {
        const std::string driverFolder =
            platformInfo().sysfsRoot + "/bus/platform/drivers/vhci_hcd";
        // Without the vhci_hcd platform driver folder under sysfs, only root may go on as a
        // daemon.
        if (!isDirectory(driverFolder) && geteuid() != 0) {
            responseOutputter("Please run with sudo");
            setProcessExitCode(EXIT_CODE_FAILED);
            return false;
        }
        makeAbsolute(&configPath);
        // The two special log names are not paths and must stay as written.
        if (logTarget != "OSEventLog" && logTarget != "MemoryLog")
            makeAbsolute(&logTarget);
        makeAbsolute(&redirectFile);
        CrashReport::setResponseFile(std::string(redirectFile.fn_str()));
        if (!daemonize()) {
            setProcessExitCode(EXIT_CODE_FAILED);
            return false;
        }
    }
    if (!start()) {
        // A start that failed without choosing an exit code still ends with EXIT_CODE_FAILED; a
        // code chosen on the way is kept.
        if (processExitCode() == 0)
            setProcessExitCode(EXIT_CODE_FAILED);
        return false;
    }
    // Reached only after start succeeded.
    Daemon::ready();
    return true;
}

void LocalApplication::OnFatalExceptionImpl() {
    CrashReport::write();
}

void LocalApplication::runControlCommand() {
    const Result<wxString> answer = sendRequest(controlCommand);
    // Exit codes: no answer gives ERROR, a reply starting "FAILED" gives FAILED, "ERROR" gives
    // ERROR, and any other reply leaves the code as it was.
    if (!answer) {
        responseOutputter(answer.error());
        setProcessExitCode(EXIT_CODE_ERROR);
        return;
    }
    const wxString& reply = answer.value();
    responseOutputter(reply);
    if (reply.StartsWith("FAILED")) {
        setProcessExitCode(EXIT_CODE_FAILED);
    } else if (reply.StartsWith("ERROR")) {
        setProcessExitCode(EXIT_CODE_ERROR);
    }
}

void LocalApplication::handOverToRunningInstance(const wxString& isServiceReply) {
    // A daemon never runs beside another instance.
    if (daemonMode) {
        wxLogError("An instance of %s service is already running!", PROGRAM_TITLE);
        setProcessExitCode(EXIT_CODE_FAILED);
        return;
    }
    // A running service gets no request; the user is only told how to reach it.
    if (isServiceReply.StartsWith("TRUE")) {
        // argv[0] is read only when there is one.
        const wxString programName = applicationObject->argc > 0 ? applicationObject->argv[0] : "";
        responseOutputter(
            wxString::Format("%s is currently running as a service, run:\n\n%s HELP\n\non the "
                             "command line for help.",
                             PROGRAM_TITLE, programName));
        return;
    }
    // Only the request matters: the instance shows its window or not.
    if (!startMinimized)
        (void)sendRequest("SHOW");
}

Result<wxString> LocalApplication::sendRequest(const wxString& request) {
    // Without a sender hook every request fails, which OnInitImpl reads as no instance running.
    if (!components.sendRequest)
        return Failure(wxString::Format("%s is not running.", PROGRAM_TITLE));
    return components.sendRequest(request);
}

bool LocalApplication::daemonize() {
    return Daemon::daemonize();
}

void LocalApplication::responseOutputter(const wxString& text) {
    if (redirectFile.empty()) {
        if (wxMessageOutput* output = wxMessageOutput::Get())
            output->Output(text);
        return;
    }
    wxFile file;
    // The file is created or truncated with mode 0644, and the text is written as UTF-8 with a
    // final line feed; if that fails, the text goes to the log instead.
    if (file.Create(redirectFile, true, wxS_IRUSR | wxS_IWUSR | wxS_IRGRP | wxS_IROTH)) {
        file.Write(text + "\n", wxConvUTF8);
        file.Close();
        return;
    }
    wxLogMessage("%s", text);
}

// --- Start ---

bool LocalApplication::start() {
    // The log is set up before the first wxLogMessage so every start line reaches our target. The
    // configuration is loaded before the language, the -e switch and admin mode read it.
    startSigtermWatcher();
    bindEvents();
    initLog();
    hubLines_.start();
    wxLogMessage("%s %s starting (Compiled: %s %s)", PROGRAM_TITLE, CLIENT_VERSION, __DATE__,
                 __TIME__);
    if (platformInfo().platform == PLATFORM_ANDROID) {
        wxLogMessage("Android detected");
    } else {
        wxLogMessage("Client OS is %s", wxGetOsDescription());
    }
    initializeAndLoadConfig();
    setLanguage(readSetting(this, config::kLanguage));
    if (!autoFindAtStart)
        configWriteBool(config::kAutoFind, false);
    initAdminIfSet();
    // The model's seams are filled before the preload and the controller, which may use them.
    ModelSeams& seams = model_->seams();
    seams.driver = this;
    seams.prompter = &prompter_;
    seams.daemonMode = daemonMode;
    seams.adminMode = adminMode;

    // With the "should preload" hook saying yes, a missing preload hook counts as a failure. The
    // error text is empty when no text hook exists, and a window shows it only outside daemon
    // mode.
    if (components.shouldPreloadDriver && components.shouldPreloadDriver()) {
        if (!components.preloadDriver || !components.preloadDriver(this)) {
            const wxString text =
                components.getPreloadErrorText ? components.getPreloadErrorText() : wxString();
            responseOutputter(text);
            wxLogError("Error preloading client driver, %s", text);
            if (!daemonMode && components.showStartFailure)
                components.showStartFailure(text);
            return false;
        }
    }
    qualifyByName = readSetting(this, config::kQualifyByName);
    qualifyByInterface = readSetting(this, config::kQualifyByInterface);

    // A failed IPC server ends only a daemon start; the windowed client goes on without it.
    const bool ipcRunning = startIpcServer();
    if (daemonMode) {
        if (!ipcRunning) {
            const wxString text = wxString::Format("%s cannot be started", PROGRAM_TITLE);
            wxLogError("%s", text);
            responseOutputter(text);
            return false;
        }
        controller = std::make_unique<ConsoleController>(logTarget, this, adminMode);
        wxLogMessage("%s is running as a service", PROGRAM_TITLE);
    } else if (!createController()) {
        return false;
    }
    // The manager exists before the controller starts.
    createConnectionManager();
    controller->start();
    return true;
}

void LocalApplication::createConnectionManager() {
    if (components.makeConnectionManager)
        connectionManager_ = components.makeConnectionManager(this, &clientDriver);
    if (connectionManager_)
        return;
    // Without a manager the shut-down chain passes straight through its place.
    managerStandIn_.bind(EVT_SHUTDOWN_CONNECTION_MANAGER,
                         [](wxThreadEvent&) { postMessage(EVT_CONNECTION_MANAGER_STOPPED); });
}

bool LocalApplication::createController() {
    // A missing hook, or one returning null, is a failed start, reported on the response output
    // and in the log.
    if (components.makeWindowController)
        controller = components.makeWindowController(logTarget, this, adminMode);
    if (controller)
        return true;
    const wxString text = wxString::Format("%s cannot show its window", PROGRAM_TITLE);
    wxLogError("%s", text);
    responseOutputter(text);
    return false;
}

void LocalApplication::startSigtermWatcher() {
    // Only the hand-over runs on the watcher thread; the log line and the
    // request are made on the main thread.
    sigterm_->start([this] {
        // syslog is called on the watcher thread itself; only the toolkit's log line waits for the
        // main thread.
        syslog(LOG_INFO, "%s", "Caught SIGTERM, shutting down client");
        applicationObject->CallAfter([] {
            wxLogMessage("Caught SIGTERM, shutting down client");
            // confirm is false: a SIGTERM shuts down without asking, even with devices attached.
            postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
        });
    });
}

void LocalApplication::bindEvents() {
    bindings_.bind(EVT_APP_EXIT_REQUEST, &LocalApplication::handleAppExitRequest, this);
    bindings_.bind(EVT_CONNECTION_MANAGER_STOPPED,
                   &LocalApplication::handleConnectionManagerStopped, this);
    autoFind_.bindEvents(bindings_);
    debugSwitch_.bindEvents(bindings_);
    // The model's handlers, from EVT_TOGGLE_AUTO_FIND to EVT_POWER_CYCLE_PORT.
    bindModelEvents();
    bindings_.bind(EVT_INSTALL_SERVICE_REQUEST, &LocalApplication::handleInstallServiceRequest,
                   this);
}

void LocalApplication::unbindEvents() {
    // Handlers are unbound before the debug switch and the model stop.
    bindings_.unbindAll();
    debugSwitch_.stop();
    // Also cancels the model's delayed actions and ends running hooks.
    stopModel();
}

void LocalApplication::initAdminIfSet() {
    // An adminMode already true is kept; otherwise the configuration decides, false when the key
    // is missing.
    if (!adminMode)
        adminMode = configReadBool(config::kAdminMode, false);
    if (adminMode)
        wxLogMessage("Administrator mode");
}

bool LocalApplication::startIpcServer() {
    if (components.makeIpcServer)
        ipcServer_ = components.makeIpcServer(this, daemonMode);
    if (ipcServer_ && ipcServer_->start())
        return true;
    // A server that failed to start is stopped and dropped, so ipcServer_ holds only a running
    // one.
    if (ipcServer_)
        ipcServer_->stop();
    ipcServer_.reset();
    return false;
}

bool LocalApplication::ensureClientDriver() {
    // A driver already loaded is reused; a missing hook, a null driver or a failed start all end
    // in the same message and false.
    if (clientDriver.load())
        return true;
    std::unique_ptr<ClientDriver> driver =
        components.makeClientDriver ? components.makeClientDriver(this, daemonMode) : nullptr;
    if (driver) {
        // Published before it starts: its threads reach the hubs through the
        // slot. Kept until releaseComponents.
        clientDriver.store(driver.get());
        if (driver->start()) {
            clientDriverOwner_ = std::move(driver);
            return true;
        }
        // The slot is emptied again so no thread finds a driver that failed to start.
        clientDriver.store(nullptr);
    }
    responseOutputter(wxString::Format(
        "The %s drivers could not be loaded.\n\nTry rebooting your machine and running %s again.",
        PROGRAM_TITLE, PROGRAM_TITLE));
    return false;
}

unsigned LocalApplication::getAttachedDeviceCount() {
    ClientDriver* driver = clientDriver.load();
    // Zero without a driver, so exit and install requests go ahead.
    return driver ? driver->getAttachedDeviceCount() : 0;
}

int LocalApplication::askQuestion(const wxString& text, long style) {
    // Yes and No are always offered; without a controller the answer is wxNO, so a confirmation
    // refuses.
    return controller ? controller->askQuestion(text, style | wxYES_NO) : wxNO;
}

bool LocalApplication::askPassword(const wxString& prompt, wxString* answer) {
    return controller && controller->askPassword(prompt, answer);
}

// --- Shut-down ---

void LocalApplication::handleAppExitRequest(wxThreadEvent& event) {
    AppExitRequestPayload request;
    // A bad payload is ignored, and so is any request once exiting, so several requests make one
    // shut-down.
    if (!readPayload(event, &request) || isExiting())
        return;
    // The question is asked only when a confirmation was requested and devices are attached.
    if (request.confirm && getAttachedDeviceCount() != 0) {
        if (askQuestion(getLanguageString("QUIT_WHILE_USING_MSG"), wxICON_WARNING | wxNO_DEFAULT) !=
            wxYES)
            return;
        // The question's own event loop may have let another request through.
        if (isExiting())
            return;
    }
    // Set before the chain starts, so later requests are ignored.
    setExiting(true);
    wxLogMessage("%s is shutting down", PROGRAM_TITLE);
    // Before the driver stops, so that it switches the kernel's trace off.
    debugSwitch_.switchOffAtShutdown();
    // A part that never reports back must not keep the process alive.
    shutdownTimer_ = std::make_unique<CallbackTimer>([this] {
        wxLogError("The shut-down did not finish within %ld ms; ending now",
                   static_cast<long>(shutdownBound.count()));
        shutdown();
    });
    // One shot after shutdownBound: shutdown runs even if no stopped event ever arrives.
    shutdownTimer_->StartOnce(static_cast<int>(shutdownBound.count()));
    // With a loaded driver the chain starts at the driver's stop; otherwise it goes straight to
    // the connection manager.
    postMessage(clientDriver.load() ? EVT_STOP_CLIENT_DRIVER : EVT_SHUTDOWN_CONNECTION_MANAGER);
}

void LocalApplication::handleConnectionManagerStopped(wxThreadEvent&) {
    shutdown();
}

void LocalApplication::handleInstallServiceRequest(wxThreadEvent&) {
    // While devices are attached the request is refused with a box; otherwise it becomes an
    // unconfirmed exit request.
    if (getAttachedDeviceCount() > 0) {
        postMessage(
            EVT_DISPLAY_SINGLE_MESSAGE_BOX,
            MessageBoxEvent(getLanguageString("INSTALL_SERVICE_BUSY_USING_MSG"), kErrorBoxStyle));
        return;
    }
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
}

void LocalApplication::shutdown() {
    // Both the stopped event and the timer call this; whichever comes second returns here.
    if (shutDown_)
        return;
    // The chain may end inside a modal dialog of the window (a box, a
    // password prompt) whose handler is below us on the stack: the controller
    // ends its dialogs and has us called again once they have returned, so it
    // is never deleted under its own handler.
    if (controller && !controller->readyToStop([this] { shutdown(); }))
        return;
    // Set only once the controller is ready, so a call it deferred can still get through.
    shutDown_ = true;
    // Stopped so the timer cannot fire after the shut-down is done.
    if (shutdownTimer_)
        shutdownTimer_->Stop();
    releaseComponents();
    // The counts of lines held back go to the log while it is there.
    hubLines_.stop();
    // Closes the configuration, resetting it when resetConfigOnExit asks.
    config_.close(resetConfigOnExit);
    wxLogMessage("%s stopped", PROGRAM_TITLE);
    sigterm_->stop();
    // A daemon leaves its main loop and returns normally; the windowed client ends here with the
    // recorded exit code.
    if (daemonMode) {
        applicationObject->ExitMainLoop();
        return;
    }
    std::exit(processExitCode());
}

void LocalApplication::releaseComponents() {
    // Event handlers go first. The driver slot is cleared before its owner is reset, so readers of
    // clientDriver see null, never a deleted driver.
    unbindEvents();
    managerStandIn_.unbindAll();
    if (ipcServer_) {
        ipcServer_->stop();
        ipcServer_.reset();
    }
    releaseController();
    clientDriver.store(nullptr);
    clientDriverOwner_.reset();
    // Last: the driver is gone, and a manager whose connections have all ended
    // holds nothing else of the process.
    connectionManager_.reset();
}

// --- Process-level handlers ---

void LocalApplication::assertHandler(const wxString& file, int line, const wxString& function,
                                     const wxString& condition, const wxString& message) {
    // An assertion is only logged, as "assert:" followed by file, line, function, condition and
    // message joined by commas; the program goes on.
    wxLogMessage("%s", "assert:" + file + "," + wxString::Format("%i", line) + "," + function +
                           "," + condition + "," + message);
}
