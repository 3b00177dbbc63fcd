#pragma once
// The interface through which every component reaches the settings and the
// process-wide state. LocalApplication implements it; components never touch
// the configuration object themselves. Every operation may be called from any
// thread.

#include <wx/object.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <memory>

class Controller;
class ModelAccess;

class Application : public wxObject {
public:
    // Both out of line, where the controller's type is complete. The
    // controller must be gone before the destructor runs (releaseController):
    // stopping it needs the whole application.
    Application();
    ~Application() override;

    virtual bool configWriteString(const wxString& key, const wxString& value) = 0;
    virtual bool configWriteBool(const wxString& key, bool value) = 0;
    virtual bool configWriteInt(const wxString& key, int value, bool flush) = 0;
    virtual bool configReadString(const wxString& key, wxString* out) = 0;
    virtual bool configReadString(const wxString& key, wxString* out,
                                  const wxString& defaultValue) = 0;
    virtual wxString configReadString(const wxString& key, const wxString& defaultValue) = 0;
    virtual bool configReadLong(const wxString& key, long* out, long defaultValue) = 0;
    virtual long configReadLong(const wxString& key, long defaultValue) = 0;
    virtual int configReadInt(const wxString& key, int defaultValue) = 0;
    virtual bool configReadBool(const wxString& key, bool defaultValue) = 0;
    virtual void configReset() = 0;
    virtual wxString getConnectionIpAsString(uint16_t connectionId) = 0;
    virtual wxString getSslPeerInfoString(uint16_t connectionId) = 0;
    virtual bool isExiting() { return exiting; }
    virtual void setExiting(bool value) { exiting = value; }
    virtual wxString certList(const wxString& folder) = 0;
    virtual bool certAdd(const wxString& name, const wxString& contents) = 0;
    virtual bool certRemove(const wxString& name) = 0;
    virtual wxString showLog() = 0;

    // The configuration file's full path and its folder (the path up to its
    // last "/"): TLS keeps the client certificate and the pinned hub
    // certificates there.
    virtual wxString getConfigPath() = 0;
    virtual wxString getConfigFolder() = 0;

    // The model of hubs as the control channel's commands use it; null when
    // this application keeps none (the channel then answers as with no hubs).
    // Main thread.
    virtual ModelAccess* modelAccess() { return nullptr; }

    // Process-wide flags shared by several components; written on the main thread.
    bool qualifyByName = false;
    bool qualifyByInterface = false;
    bool debugMode = false;
    bool autoFindAtStart = false;
    bool startMinimized = false;
    bool resetConfigOnExit = false;
    // True in the window that drives a running service over the control
    // channel, with the version that service reported; false here.
    bool serviceMode = false;
    wxString serviceVersion;
    // The user-interface side: the window's controller or the daemon's
    // console controller, made by the application's start. Main thread.
    std::unique_ptr<Controller> controller;
    bool clearConnections = false;

protected:
    // Stops and deletes the controller, if there is one: the one teardown of
    // both applications' shut-downs. Main thread, while the toolkit runs.
    void releaseController();

    // Read by worker threads (connections, finders) while the main thread sets it.
    std::atomic<bool> exiting{false};
};

// The process's Application: set once by LocalApplication's constructor (or
// by a test), read by components that are not handed one.
Application* getApplication();
void setApplication(Application* app);
