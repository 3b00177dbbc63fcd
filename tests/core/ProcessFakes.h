#pragma once
// Stand-ins for the parts LocalApplication makes through its components:
// the control server, a window-like controller and the client driver. Each
// reports what happened to it into a record the test keeps, which outlives
// the part (LocalApplication deletes the parts).

#include <wx/defs.h>

#include <functional>

#include "core/ClientDriver.h"
#include "core/ControlServer.h"
#include "core/Controller.h"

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

    int questions = 0;
    wxString lastQuestion;
    long lastStyle = 0;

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
    // The core's tests have no hub connection that could hand it a message.
    void driverTxPut(ProtocolMsg*, uint16_t) override {}

private:
    PartRecord* record_;
    bool startResult_;
    unsigned attached_;
};

}  // namespace process_testing
