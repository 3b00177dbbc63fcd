#pragma once
// The command processor of the local control channel. A channel thread hands
// it one request text and the access level of its channel and gets one reply
// text back; the command itself always runs on the main thread, which takes
// the request off the bus (EVT_IPC_REQUEST), runs it and wakes the channel
// thread. The transport (FIFO pair, socket) is the derived class's.
//
// Commands live in a table: word -> handler, each run on the main thread
// with the request already cut into its word and arguments. The command set
// is registered by families (UseCommands, ItemCommands, AutoCommands,
// ConfigCommands, HubListCommands, HelpCommands, EvtCommand); the use and
// stop-using commands hold their "OK" until the hub's record shows the new
// state (ListenFor), at most ACK_TIMEOUT, else the reply is "FAILED".

#include <wx/event.h>
#include <wx/object.h>
#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "control/ListenFor.h"
#include "core/Bus.h"
#include "core/ControlServer.h"
#include "core/JoinableThread.h"

class Application;
class ModelAccess;
class SyncClass;

class IPCServer : public wxObject, public ControlServer {
public:
    // Access levels a channel passes along with a request: 0 allows only
    // "IS SERVICE"; any other value the command set; "SHOW" also needs the
    // bit of value 2.
    static constexpr int ACCESS_NONE = 0;
    static constexpr int ACCESS_SHOW_BIT = 2;
    static constexpr int ACCESS_FULL = 3;

    // Who may run a command word.
    enum class CommandAccess {
        Open,     // every level, 0 included
        Granted,  // any non-zero level
        Show,     // a level with ACCESS_SHOW_BIT
    };

    // One request, cut into its parts: the word upper-cased (ASCII only, so
    // the result never depends on the locale), arguments 1 to 3 with their
    // case kept, everything trimmed of ASCII white space. Fields after the
    // fourth are ignored; a missing field is empty.
    struct Request {
        // The whole trimmed request: a command whose argument may hold commas reads it here.
        wxString text;
        wxString word;
        wxString args[3];
        int access = ACCESS_NONE;
        SyncClass* sync = nullptr;  // the request's rendezvous, for commands that hold their reply
    };
    using Handler = std::function<wxString(const Request&)>;

    // The reply a request gets when the server stops before running it, or
    // while it waits for the hub's acknowledgement.
    static const char* const STOPPING_REPLY;
    // How long a use or stop-using command waits for the hub's record.
    static constexpr std::chrono::milliseconds ACK_TIMEOUT{4000};

    // A device address or group number on one hub connection.
    struct ItemAddress {
        uint32_t item = 0;
        uint16_t connectionId = 0;
    };

    // Binds the bus handlers on the application object (main thread).
    IPCServer(Application* application, bool isService);
    ~IPCServer() override;

    // Brings the channel up; true when it runs.
    bool start() override = 0;

    // Unbinds the bus handlers and answers every request still waiting with
    // STOPPING_REPLY; later requests get it at once. Main thread; idempotent.
    void stop() override;

    // Channel threads only (the main thread must run the command while this
    // waits). Blocks until the main thread has answered or the server stops.
    wxString processRequest(const wxString& request, int access);

    // Adds or replaces the handler of a command word (upper case). Main thread.
    void addCommand(const wxString& word, Handler handler,
                    CommandAccess access = CommandAccess::Granted);

    static Request parseRequest(const wxString& request);
    // A text without leading and trailing ASCII white space, as requests are trimmed.
    static wxString trimText(const wxString& text);

    // Requests handed to the main thread and not answered yet.
    size_t pendingRequestCount() const;

    // --- For the command families (main thread) ---
    Application* app() const { return application; }
    ModelAccess& model() const { return *model_; }
    bool service() const { return isService; }

    // A device address: "<hub name>.<address>" (the hub name resolved
    // ignoring case, split at the last dot), or one number whose bits 0-31
    // are the address and 32-47 the connection id. Only decimal digits are
    // accepted, and a number that does not fit (a device address above 32
    // bits, a number above 48 bits) is refused rather than cut down to
    // another device's.
    bool parseDeviceAddress(const wxString& text, ItemAddress* out) const;
    // A group address: "<hub name>.<group>" with a group from 1 to 255.
    bool parseGroupAddress(const wxString& text, ItemAddress* out) const;

    // Registers the acknowledgement waiter of a request: its reply waits
    // until a record releases it, or fails after ACK_TIMEOUT.
    void addListenFor(const Request& request, const ItemAddress& address, ListenFor::Kind kind);
    // Waiters registered now.
    size_t waiterCount() const;

protected:
    // Body of the channel's own thread.
    virtual void connectionThreadRoutine() = 0;

    void onIpcRequest(wxThreadEvent& event);
    // Hooks for the acknowledgement waits of the use and release commands;
    // the records go on to the window and the model.
    void onDeviceChanged(wxThreadEvent& event);
    void onGroupChanged(wxThreadEvent& event);
    // Ends the waits on a hub connection that has ended with "FAILED".
    void onConnectionChanged(wxThreadEvent& event);

    // Decides the access rule and runs the word's handler.
    wxString runCommand(const Request& request) const;

    std::atomic<bool> stopping{false};
    const bool isService;
    JoinableThread connectionThread;
    Application* const application;

private:
    struct Command {
        Handler handler;
        CommandAccess access;
    };

    void bindEvents();
    void unbindEvents();
    void addCoreCommands();
    template <class Record>
    void releaseWaiters(wxThreadEvent& event);
    // The acknowledgement wait of a request that registered a waiter.
    wxString waitForAcknowledgement(const std::shared_ptr<ListenFor>& waiter,
                                    const wxString& reply);
    void removeListenFor(const std::shared_ptr<ListenFor>& waiter);

    std::map<wxString, Command> commands_;
    BusBindings bindings_;
    ModelAccess* model_;

    mutable std::mutex listenForMutex_;
    std::vector<std::shared_ptr<ListenFor>> listenFors_;  // guarded by listenForMutex_

    mutable std::mutex pendingMutex_;
    std::vector<std::shared_ptr<SyncClass>> pending_;  // guarded by pendingMutex_
    bool closed_ = false;                              // guarded by pendingMutex_
};
