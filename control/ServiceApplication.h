#pragma once
// The Application of the service front-end: the window of an ordinary
// instance, driving a daemon of the same machine ("vnxmanager -n") over the
// control channel's socket. It keeps no model, configuration or hub
// connection of its own:
// - every Application operation the window and its dialogs call is one
//   request to the service (its configuration, certificates, connection
//   texts, log);
// - every bus message by which the window asks for work (use a device,
//   rename a hub, add a known hub ...) is forwarded as "EVT," with the
//   payload's XML, or as the matching command;
// - the service cannot ask for a device's password: when it needs one after
//   a use asked for here, the user is told how to give it on the command
//   line (ServicePasswordHints);
// - the window's tree follows the service's client state, polled once a
//   second (ServiceStatePoll).
//
// What is toolkit-GUI (the window's controller, message boxes, the end of
// the main loop) comes in through Hooks, so this class needs no display and
// tests can run it inside their own application.
//
// Threads: everything here runs on the main thread except the poll thread,
// which hands its two endings (service lost, answer unreadable) to the main
// thread and never touches the window itself.

#include <wx/string.h>

#include <functional>
#include <memory>

#include "control/ServicePasswordHints.h"
#include "control/ServiceStatePoll.h"
#include "core/Application.h"
#include "core/Bus.h"

class ServiceApplication : public Application {
public:
    struct Hooks {
        // One request to the service; empty: sendIPCRequest.
        std::function<Result<wxString>(const wxString& request)> send;
        // The poll's request, given up once stopFd is readable; empty:
        // sendSocketRequest.
        ServiceStatePoll::Request sendPoll;
        // The window's controller (not started); null when it cannot be built.
        std::function<std::unique_ptr<Controller>(const wxString& logTarget,
                                                  Application* application, bool adminMode)>
            makeWindowController;
        // A modal message box (caption "Varnexa Manager"); returns when closed.
        std::function<void(const wxString& text, long style)> showMessage;
        // Ends the front end (its main loop) once everything is stopped.
        std::function<void()> endApplication;
    };

    // Texts shown by init and at the end.
    static const char* const NOT_RUNNING_TEXT;
    static const char* const NOT_OWNER_TEXT;         // the owner's name and the command to use
    static const char* const OTHER_USER_TEXT;        // the owner is not known
    static const char* const SERVICE_STOPPED_TEXT;   // the service is not running any more
    static const char* const SERVICE_SILENT_TEXT;    // it no longer answers
    static const char* const UNREADABLE_STATE_TEXT;  // a summary of the answer

    explicit ServiceApplication(Hooks hooks);
    ~ServiceApplication() override;
    ServiceApplication(const ServiceApplication&) = delete;
    ServiceApplication& operator=(const ServiceApplication&) = delete;

    // The start of the front end: finds the service, checks that it is a
    // daemon this user may steer and recent enough, then starts. False (after
    // telling the user why) when the front end cannot run.
    bool init();
    // Binds the forwarders, reads the language and hub-name settings from the
    // service, builds and starts the window and the poll.
    bool start();

    // Stops the window, the forwarders and the poll (joined); the service
    // is not told. Main thread, while the toolkit still runs; idempotent.
    void stop();

    // The message that init shows, or an empty text when the service can be
    // driven; fills serviceVersion. Exposed for tests of the checks alone.
    struct Verdict {
        bool ok = false;
        wxString message;
        long style = 0;
    };
    Verdict checkService();

    // The poll's request over the control channel's socket: what the poll
    // uses when Hooks::sendPoll is empty.
    static ServiceStatePoll::Request socketPollRequest();

    // What the user is told when the poll has lost the service, after the
    // client's error: whether it is gone or only silent, in plain words.
    static wxString lostServiceText(const wxString& error);

    // --- Application ---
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
    // The configuration is the service's: the front end has no file.
    wxString getConfigPath() override { return wxString(); }
    wxString getConfigFolder() override { return wxString(); }

private:
    enum class Presence { Present, Missing, Unanswered };

    bool ask(const wxString& request, wxString* reply);
    bool askOk(const wxString& request);
    Presence readString(const wxString& key, wxString* value);

    void bindEvents();
    void unbindEvents();
    template <class Payload>
    void forwardPayloadEvent(wxThreadEvent& event);
    // A use of a device or a group: the service may find that it needs a
    // password, which only the command line can give there.
    template <class Payload>
    void forwardUseEvent(wxThreadEvent& event);
    void forwardEmptyPayloadEvent(wxThreadEvent& event);
    void onExitRequest(wxThreadEvent& event);
    void onInstallServiceRequest(wxThreadEvent& event);
    void finishExit();

    // Hand-overs from the poll thread, run on the main thread.
    void onMainThread(std::function<void()> work);
    void serviceLost(const wxString& error);
    void unreadableAnswer(const wxString& summary);

    Hooks hooks_;
    BusBindings bindings_;
    std::unique_ptr<ServiceStatePoll> poll_;
    std::unique_ptr<ServicePasswordHints> passwordHints_;
    bool stopping_ = false;
    // Lets hand-overs queued by the poll thread find out that this object
    // is gone before they run.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
