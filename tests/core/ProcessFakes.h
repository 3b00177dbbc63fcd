#pragma once
// Stand-ins for the parts LocalApplication makes through its components:
// the control server, a window-like controller and the client driver. Each
// reports what happened to it into a record the test keeps, which outlives
// the part (LocalApplication deletes the parts).

#include <wx/defs.h>

#include <functional>

#include "core/Bus.h"
#include "core/ClientDriver.h"
#include "core/ControlServer.h"
#include "core/Controller.h"
#include "core/HubConnections.h"

namespace process_testing {

struct PartRecord {
    int started = 0;
    int stopped = 0;
    bool destroyed = false;
};

class FakeControlServer : public ControlServer {
public:
    FakeControlServer(PartRecord* record, bool startResult)
        : record_(record), startResult_(startResult) {}
    ~FakeControlServer() override { record_->destroyed = true; }
    bool start() override {
        ++record_->started;
        return startResult_;
    }
    void stop() override { ++record_->stopped; }

private:
    PartRecord* record_;
    bool startResult_;
};

// A controller whose questions are answered by the test.
class FakeController : public Controller {
public:
    FakeController(PartRecord* record, std::function<int(const wxString&, long)> answer)
        : Controller("", nullptr, false), record_(record), answer_(std::move(answer)) {}
    ~FakeController() override { record_->destroyed = true; }
    void start() override { ++record_->started; }
    void stop() override { ++record_->stopped; }
    int askQuestion(const wxString& text, long style) override {
        ++questions;
        lastQuestion = text;
        lastStyle = style;
        return answer_(text, style);
    }
    bool askPassword(const wxString& prompt, wxString* answer) override {
        ++passwordRequests;
        lastPrompt = prompt;
        if (passwordAnswer.empty())
            return false;
        *answer = passwordAnswer;
        return true;
    }
    // While `busy`, the shut-down waits for the resume call the test makes.
    bool readyToStop(const std::function<void()>& resume) override {
        ++readyAsked;
        if (!busy)
            return true;
        pendingResume = resume;
        return false;
    }

    int questions = 0;
    wxString lastQuestion;
    long lastStyle = 0;
    int passwordRequests = 0;
    wxString lastPrompt;
    wxString passwordAnswer;  // empty: the user cancels
    bool busy = false;
    int readyAsked = 0;
    std::function<void()> pendingResume;

private:
    PartRecord* record_;
    std::function<int(const wxString&, long)> answer_;
};

class FakeClientDriver : public ClientDriver {
public:
    FakeClientDriver(PartRecord* record, bool startResult, unsigned attached)
        : record_(record), startResult_(startResult), attached_(attached) {}
    ~FakeClientDriver() override { record_->destroyed = true; }
    bool start() override {
        ++record_->started;
        return startResult_;
    }
    unsigned getAttachedDeviceCount() override { return attached_; }
    // The core never hands the driver hub messages.
    void driverTxPut(ProtocolMsgPtr, uint16_t) override {}

private:
    PartRecord* record_;
    bool startResult_;
    unsigned attached_;
};

// A connection manager that answers the shut-down request at once and
// makes up the connection texts from the id.
class FakeHubConnections : public HubConnections {
public:
    explicit FakeHubConnections(PartRecord* record) : record_(record) {
        ++record_->started;
        bindings_.bind(EVT_SHUTDOWN_CONNECTION_MANAGER, [this](wxThreadEvent&) {
            ++record_->stopped;
            postMessage(EVT_CONNECTION_MANAGER_STOPPED);
        });
    }
    ~FakeHubConnections() override { record_->destroyed = true; }
    int getConnectionCount() override { return 2; }
    wxString getConnectionIpAsString(uint16_t id) override {
        return wxString::Format("10.0.0.%u", static_cast<unsigned>(id));
    }
    wxString getSslPeerInfoString(uint16_t id) override {
        return wxString::Format("peer %u", static_cast<unsigned>(id));
    }

private:
    PartRecord* record_;
    BusBindings bindings_;
};

}  // namespace process_testing
