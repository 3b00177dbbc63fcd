#include "control/IPCServer.h"

#include <wx/log.h>

#include <algorithm>

#include "control/SyncClass.h"
#include "core/Application.h"
#include "core/records/AppExitRequestPayload.h"
#include "core/records/IPCRequestPayload.h"

namespace {

const char* const kClientVersion = "3.1.20.1";
const char* const kReplyOk = "OK";
const char* const kReplyUnknown = "ERROR: Unknown IPC request";
const char* const kReplyNoAccess = "ERROR: Invalid access for action";

// White space as the C library classes it, limited to ASCII: blank, tab,
// line feed, vertical tab, form feed, carriage return.
bool isAsciiSpace(wxUniChar c) {
    const wxUint32 v = c.GetValue();
    return v == ' ' || (v >= '\t' && v <= '\r');
}

wxString trimmed(const wxString& text) {
    size_t begin = 0;
    size_t end = text.length();
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

wxString asciiUpper(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        out += (v >= 'a' && v <= 'z') ? wxUniChar(v - 'a' + 'A') : c;
    }
    return out;
}

}  // namespace

const char* const IPCServer::STOPPING_REPLY = "ERROR: Varnexa Manager is shutting down";

IPCServer::IPCServer(Application* application, bool isService)
    : isService(isService), application(application) {
    addCoreCommands();
    bindEvents();
}

IPCServer::~IPCServer() {
    // A derived server stops its threads in its own destructor; here only the
    // bindings and any waiter left are settled.
    IPCServer::stop();
}

void IPCServer::bindEvents() {
    bindings_.bind(EVT_DEVICE_CHANGED, &IPCServer::onDeviceChanged, this);
    bindings_.bind(EVT_GROUP_CHANGED, &IPCServer::onGroupChanged, this);
    bindings_.bind(EVT_IPC_REQUEST, &IPCServer::onIpcRequest, this);
}

void IPCServer::unbindEvents() {
    bindings_.unbindAll();
}

void IPCServer::stop() {
    unbindEvents();
    std::vector<std::shared_ptr<SyncClass>> waiting;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        closed_ = true;
        waiting.swap(pending_);
    }
    // Their messages are dropped from the queue now that nothing binds the id.
    for (const auto& sync : waiting)
        sync->answer(STOPPING_REPLY);
}

wxString IPCServer::processRequest(const wxString& request, int access) {
    if (wxThread::IsMain()) {
        wxLogError("IPC request refused: it was made on the main thread, which must run it");
        return "ERROR: IPC request made on the main thread";
    }
    auto sync = std::make_shared<SyncClass>();
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        if (closed_)
            return STOPPING_REPLY;
        pending_.push_back(sync);
    }
    IPCRequestPayload payload;
    payload.sync = sync;
    payload.request = wxString(request.wc_str());
    payload.access = access;
    postMessage(EVT_IPC_REQUEST, payload);

    const wxString reply = sync->waitForReply();
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        pending_.erase(std::remove(pending_.begin(), pending_.end(), sync), pending_.end());
    }
    return reply;
}

size_t IPCServer::pendingRequestCount() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pending_.size();
}

IPCServer::Request IPCServer::parseRequest(const wxString& request) {
    Request out;
    out.text = trimmed(request);
    // Cut at every comma: field 1 is the word, fields 2 to 4 the arguments.
    size_t field = 0;
    size_t start = 0;
    while (field < 4) {
        const size_t comma = out.text.find(',', start);
        const wxString part = trimmed(
            out.text.substr(start, comma == wxString::npos ? wxString::npos : comma - start));
        if (field == 0) {
            out.word = asciiUpper(part);
        } else {
            out.args[field - 1] = part;
        }
        ++field;
        if (comma == wxString::npos)
            break;
        start = comma + 1;
    }
    return out;
}

void IPCServer::addCommand(const wxString& word, Handler handler, CommandAccess access) {
    commands_[word] = Command{std::move(handler), access};
}

wxString IPCServer::runCommand(const Request& request) const {
    const auto it = commands_.find(request.word);
    if (it != commands_.end()) {
        switch (it->second.access) {
            case CommandAccess::Open:
                return it->second.handler(request);
            case CommandAccess::Show:
                if ((request.access & ACCESS_SHOW_BIT) == 0)
                    return kReplyNoAccess;
                return it->second.handler(request);
            case CommandAccess::Granted:
                break;
        }
    }
    if (request.access == ACCESS_NONE)
        return kReplyNoAccess;
    if (it == commands_.end())
        return kReplyUnknown;
    return it->second.handler(request);
}

void IPCServer::onIpcRequest(wxThreadEvent& event) {
    IPCRequestPayload payload;
    if (!readPayload(event, &payload) || !payload.sync)
        return;
    Request request = parseRequest(payload.request);
    request.access = payload.access;
    request.sync = payload.sync.get();
    payload.sync->answer(runCommand(request));
}

void IPCServer::onDeviceChanged(wxThreadEvent& event) {
    event.Skip();
}

void IPCServer::onGroupChanged(wxThreadEvent& event) {
    event.Skip();
}

void IPCServer::addCoreCommands() {
    addCommand(
        "IS SERVICE",
        [this](const Request& r) -> wxString {
            if (!isService)
                return "FALSE";
            return r.access == ACCESS_NONE ? "TRUE,NOAUTH" : "TRUE";
        },
        CommandAccess::Open);
    addCommand(
        "SHOW",
        [](const Request&) -> wxString {
            postMessage(EVT_SHOW_MAIN_WINDOW);
            return kReplyOk;
        },
        CommandAccess::Show);
    addCommand("EXIT", [this](const Request&) -> wxString {
        // A daemon is ended only by STOP_SVC.
        if (!isService)
            postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
        return kReplyOk;
    });
    addCommand("STOP_SVC", [](const Request&) -> wxString {
        postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
        return kReplyOk;
    });
    addCommand("DELETE_CONFIG_ON_EXIT", [this](const Request&) -> wxString {
        if (application)
            application->resetConfigOnExit = true;
        return kReplyOk;
    });
    addCommand("VERSION", [](const Request&) -> wxString { return kClientVersion; });
}
