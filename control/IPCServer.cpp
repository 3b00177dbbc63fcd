/*
 * Turns a request text from a channel thread into a reply by posting it on the bus as
 * EVT_IPC_REQUEST and blocking on a SyncClass rendezvous until the main thread's onIpcRequest has
 * parsed it, checked its access in runCommand and answered with the handler's text. Handlers from
 * addCoreCommands and the command families live in commands_, keyed by upper-case word. A handler
 * that must wait for the hub registers a ListenFor through addListenFor; the channel thread then
 * waits on it after the first answer, and device or group records release it, an ended connection
 * fails it, or stop abandons it. pendingMutex_ guards the unanswered rendezvous and closed_,
 * listenForMutex_ the waiters.
 */
#include "control/IPCServer.h"

#include <wx/log.h>

#include <algorithm>

#include "control/AutoCommands.h"
#include "control/CommandReplies.h"
#include "control/ConfigCommands.h"
#include "control/EvtCommand.h"
#include "control/HelpCommands.h"
#include "control/HubListCommands.h"
#include "control/ItemCommands.h"
#include "control/SyncClass.h"
#include "control/UseCommands.h"
#include "core/Application.h"
#include "core/ModelAccess.h"
#include "core/Product.h"
#include "core/records/AppExitRequestPayload.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "core/records/IPCRequestPayload.h"
#include "core/records/RecordStates.h"

namespace {

// White space as the C library classes it, limited to ASCII: blank, tab,
// line feed, vertical tab, form feed, carriage return.
bool isAsciiSpace(wxUniChar c) {
    // Values 9 to 13 are the five control characters listed above; anything outside ASCII is never
    // space, so a no-break space (160) stays in the text.
    const wxUint32 v = c.GetValue();
    return v == ' ' || (v >= '\t' && v <= '\r');
}

// Works by index from both ends so only one substring is built; an all-space text ends with begin
// == end and gives an empty text. Example: " A, b\t" becomes "A, b".
wxString trimmed(const wxString& text) {
    size_t begin = 0;
    size_t end = text.length();
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// An application without a model of hubs (a test's, or a front-end's): no
// hub name resolves and every text is empty.
class NoModel : public ModelAccess {
public:
    // Returning -1 makes every "<hub>.<n>" form fail, so with this model parseDeviceAddress
    // accepts only the plain-number form and parseGroupAddress accepts nothing.
    int getConnectionIdByHubName(const wxString&) override { return -1; }
    wxString getQualifiedHubName(uint16_t) override { return wxString(); }
    wxString getDeviceListText(bool) override { return wxString(); }
    wxString getHubInfoText(uint16_t) override { return wxString(); }
    wxString getDeviceInfoText(uint32_t, uint16_t) override { return wxString(); }
    wxString getGroupInfoText(uint32_t, uint16_t) override { return wxString(); }
    wxString getFullStateXml() override { return wxString(); }
    void setAutoFind(bool) override {}
    void setAutoUseAll(bool) override {}
    void setAutoUseHub(uint16_t, bool) override {}
    void setAutoUseGroup(uint32_t, uint16_t, bool) override {}
};

// A null application and a null modelAccess both fall back to one static NoModel, so model_ is
// never null and model() can always be dereferenced; the fallback holds no state, so sharing it
// between servers is harmless.
ModelAccess* modelOf(Application* application) {
    static NoModel none;
    ModelAccess* model = application ? application->modelAccess() : nullptr;
    return model ? model : &none;
}

// A whole decimal number of ASCII digits, at most `max`. No sign, no blanks.
bool readDigits(const wxString& text, uint64_t max, uint64_t* out) {
    // An empty argument is refused, so a request with the field left out never reads as address 0.
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        if (v < '0' || v > '9')
            return false;
        value = value * 10 + (v - '0');
        // The check after each digit keeps value at most max before the next multiply; with max
        // below 2^48, value * 10 + 9 stays far under 2^64. Example with max 255: "256" fails at
        // its third digit.
        if (value > max)
            return false;  // also keeps long digit runs from overflowing
    }
    *out = value;
    return true;
}

// Only a to z change, so "use" becomes "USE" while non-ASCII letters keep their case whatever the
// locale.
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
    : isService(isService), application(application), model_(modelOf(application)) {
    // addCommand replaces an existing word, so if two families register the same word, the one
    // added later here wins.
    addCoreCommands();
    UseCommands::addTo(*this);
    ItemCommands::addTo(*this);
    AutoCommands::addTo(*this);
    ConfigCommands::addTo(*this);
    HubListCommands::addTo(*this);
    HelpCommands::addTo(*this);
    EvtCommand::addTo(*this);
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
    bindings_.bind(EVT_CONNECTION_CHANGED, &IPCServer::onConnectionChanged, this);
    bindings_.bind(EVT_IPC_REQUEST, &IPCServer::onIpcRequest, this);
}

void IPCServer::unbindEvents() {
    bindings_.unbindAll();
}

void IPCServer::stop() {
    // Unbinding first means no EVT_IPC_REQUEST or record handler runs again on this object.
    unbindEvents();
    std::vector<std::shared_ptr<SyncClass>> waiting;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // Setting closed_ under the lock processRequest checks means each request either lands in
        // the swapped list and is answered below, or sees closed_ and returns at once.
        closed_ = true;
        waiting.swap(pending_);
    }
    // Their messages are dropped from the queue now that nothing binds the id.
    for (const auto& sync : waiting)
        sync->answer(STOPPING_REPLY);
    // Requests waiting for the hub end now; their threads remove the waiters.
    std::lock_guard<std::mutex> lock(listenForMutex_);
    for (const auto& waiter : listenFors_)
        waiter->abandon();
}

wxString IPCServer::processRequest(const wxString& request, int access) {
    // The main thread must dispatch EVT_IPC_REQUEST while the caller waits; blocking it here would
    // leave the request never answered.
    if (wxThread::IsMain()) {
        wxLogError("IPC request refused: it was made on the main thread, which must run it");
        return "ERROR: IPC request made on the main thread";
    }
    // The rendezvous is shared by pending_, the posted payload and this frame, so it stays alive
    // when stop answers and drops it before the main thread reads the message.
    auto sync = std::make_shared<SyncClass>();
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // Same lock as stop's swap: there is no moment where a request is added after stop has
        // taken the list.
        if (closed_)
            return STOPPING_REPLY;
        pending_.push_back(sync);
    }
    IPCRequestPayload payload;
    payload.sync = sync;
    payload.request = wxString(request.wc_str());
    payload.access = access;
    postMessage(EVT_IPC_REQUEST, payload);

    // Returns once onIpcRequest or stop has answered.
    wxString reply = sync->waitForReply();
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // Erased by pointer; if stop already swapped the list away, nothing is found and nothing
        // happens.
        pending_.erase(std::remove(pending_.begin(), pending_.end(), sync), pending_.end());
    }
    // Only a handler that called addListenFor leaves a waiter; its first answer, usually OK, is
    // then held until the hub confirms.
    if (const std::shared_ptr<ListenFor> waiter = sync->takeListenFor())
        reply = waitForAcknowledgement(waiter, reply);
    return reply;
}

wxString IPCServer::waitForAcknowledgement(const std::shared_ptr<ListenFor>& waiter,
                                           const wxString& reply) {
    // Blocks this channel thread for at most ACK_TIMEOUT, 4000 ms.
    const ListenFor::Outcome outcome = waiter->wait(ACK_TIMEOUT);
    // Removed before the outcome is read, so the list holds only live waits whatever the outcome.
    removeListenFor(waiter);
    switch (outcome) {
        case ListenFor::Outcome::Released:
            return reply;
        case ListenFor::Outcome::TimedOut:
        // A time-out and an ended connection both give replies::FAILED; the client cannot tell
        // them apart.
        case ListenFor::Outcome::Failed:
            return replies::FAILED;
        case ListenFor::Outcome::Abandoned:
            break;
    }
    return STOPPING_REPLY;
}

void IPCServer::addListenFor(const Request& request, const ItemAddress& address,
                             ListenFor::Kind kind) {
    // A request without a rendezvous registers nothing, so its reply is not held.
    if (!request.sync)
        return;
    auto waiter = std::make_shared<ListenFor>(address.item, address.connectionId, kind);
    {
        std::lock_guard<std::mutex> lock(listenForMutex_);
        // Listed so releaseWaiters, onConnectionChanged and stop can reach it; the sync carries it
        // to processRequest, which takes it after the first answer.
        listenFors_.push_back(waiter);
    }
    request.sync->setListenFor(std::move(waiter));
}

void IPCServer::removeListenFor(const std::shared_ptr<ListenFor>& waiter) {
    std::lock_guard<std::mutex> lock(listenForMutex_);
    listenFors_.erase(std::remove(listenFors_.begin(), listenFors_.end(), waiter),
                      listenFors_.end());
}

size_t IPCServer::waiterCount() const {
    std::lock_guard<std::mutex> lock(listenForMutex_);
    return listenFors_.size();
}

bool IPCServer::parseDeviceAddress(const wxString& text, ItemAddress* out) const {
    // The last dot splits, so a hub name holding dots still works: "hub.local.12" is hub
    // "hub.local", address 12.
    const size_t dot = text.rfind('.');
    uint64_t number = 0;
    if (dot == wxString::npos) {
        // The connection id in bits 32-47; anything above would name another device.
        if (!readDigits(text, 0xFFFFFFFFFFFFull, &number))
            return false;
        out->item = static_cast<uint32_t>(number);
        // Example: 4294967301 is 2^32 + 5, giving address 5 on connection 1.
        out->connectionId = static_cast<uint16_t>(number >> 32);
        return true;
    }
    // The address part alone may use all 32 bits; "hub.4294967296" is refused.
    if (!readDigits(text.substr(dot + 1), 0xFFFFFFFFull, &number))
        return false;
    const int connectionId = model_->getConnectionIdByHubName(text.substr(0, dot));
    if (connectionId < 0)
        return false;
    out->item = static_cast<uint32_t>(number);
    out->connectionId = static_cast<uint16_t>(connectionId);
    return true;
}

bool IPCServer::parseGroupAddress(const wxString& text, ItemAddress* out) const {
    const size_t dot = text.rfind('.');
    uint64_t group = 0;
    // Groups are 8 bits wide on the wire: a larger number would name another group.
    if (dot == wxString::npos || !readDigits(text.substr(dot + 1), 255, &group) || group == 0)
        return false;
    const int connectionId = model_->getConnectionIdByHubName(text.substr(0, dot));
    if (connectionId < 0)
        return false;
    out->item = static_cast<uint32_t>(group);
    out->connectionId = static_cast<uint16_t>(connectionId);
    return true;
}

size_t IPCServer::pendingRequestCount() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pending_.size();
}

wxString IPCServer::trimText(const wxString& text) {
    return trimmed(text);
}

// Example: " use , Hub.5 , x " gives text "use , Hub.5 , x", word "USE", args "Hub.5", "x" and "".
// With "a,b,c,d,e" the loop stops after the fourth field, so "e" survives only in text.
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
    // Lookup uses the word after parseRequest upper-cases it, so a word registered with lower-case
    // letters can never match.
    commands_[word] = Command{std::move(handler), access};
}

// Open runs at every level and Show needs the bit of value 2; level 1 gets NO_ACCESS for SHOW,
// level 3 runs it. Granted words and unknown words fall through to the checks below.
wxString IPCServer::runCommand(const Request& request) const {
    const auto it = commands_.find(request.word);
    if (it != commands_.end()) {
        switch (it->second.access) {
            case CommandAccess::Open:
                return it->second.handler(request);
            case CommandAccess::Show:
                if ((request.access & ACCESS_SHOW_BIT) == 0)
                    return replies::NO_ACCESS;
                return it->second.handler(request);
            case CommandAccess::Granted:
                break;
        }
    }
    // Level 0 is refused before the unknown-word check, so such a channel gets NO_ACCESS for known
    // and unknown words alike and learns nothing of the command set.
    if (request.access == ACCESS_NONE)
        return replies::NO_ACCESS;
    if (it == commands_.end())
        return replies::UNKNOWN_REQUEST;
    return it->second.handler(request);
}

void IPCServer::onIpcRequest(wxThreadEvent& event) {
    IPCRequestPayload payload;
    // An unreadable payload or one without a rendezvous is dropped unanswered; the raw pointer put
    // in request stays valid because payload holds the shared pointer until this returns.
    if (!readPayload(event, &payload) || !payload.sync)
        return;
    Request request = parseRequest(payload.request);
    request.access = payload.access;
    request.sync = payload.sync.get();
    // The handler has already attached any waiter to the sync before answer wakes the channel
    // thread, so takeListenFor there always sees it.
    payload.sync->answer(runCommand(request));
}

template <class Record>
void IPCServer::releaseWaiters(wxThreadEvent& event) {
    // The window before and the model after see every record.
    event.Skip();
    Record record;
    if (!readPayload(event, &record))
        return;
    // Held while releasing, so a thread in removeListenFor waits until the loop ends and no waiter
    // is destroyed mid-loop.
    std::lock_guard<std::mutex> lock(listenForMutex_);
    for (const auto& waiter : listenFors_) {
        if (waiter->isReleasedBy(record))
            waiter->release();
    }
}

void IPCServer::onDeviceChanged(wxThreadEvent& event) {
    releaseWaiters<DeviceEvent>(event);
}

void IPCServer::onGroupChanged(wxThreadEvent& event) {
    releaseWaiters<GroupEvent>(event);
}

void IPCServer::onConnectionChanged(wxThreadEvent& event) {
    // Skipped on so the rest of the chain still sees the record; only Ended records end waits.
    event.Skip();
    ConnectionEvent record;
    if (!readPayload(event, &record) || record.state != ConnectionPhase::Ended)
        return;
    // Nothing of an ended connection can change any more: its waiters need
    // not wait out their time.
    std::lock_guard<std::mutex> lock(listenForMutex_);
    for (const auto& waiter : listenFors_) {
        // Fails every waiter on that connection, whatever its item or kind.
        if (waiter->connectionId == record.connectionId)
            waiter->fail();
    }
}

void IPCServer::addCoreCommands() {
    addCommand(
        "IS SERVICE",
        [this](const Request& r) -> wxString {
            if (!isService)
                return "FALSE";
            // Open, so a client with level 0 can learn it reached a service; "NOAUTH" tells it its
            // level grants nothing else.
            return r.access == ACCESS_NONE ? "TRUE,NOAUTH" : "TRUE";
        },
        CommandAccess::Open);
    addCommand(
        "SHOW",
        [](const Request&) -> wxString {
            postMessage(EVT_SHOW_MAIN_WINDOW);
            return replies::OK;
        },
        CommandAccess::Show);
    // Registered as Granted by default; a service replies OK yet keeps running.
    addCommand("EXIT", [this](const Request&) -> wxString {
        // A daemon is ended only by STOP_SVC.
        if (!isService)
            postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
        return replies::OK;
    });
    addCommand("STOP_SVC", [](const Request&) -> wxString {
        postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
        return replies::OK;
    });
    addCommand("DELETE_CONFIG_ON_EXIT", [this](const Request&) -> wxString {
        // Handlers run on the main thread, so the flag is set directly without a message.
        if (application)
            application->resetConfigOnExit = true;
        return replies::OK;
    });
    addCommand("VERSION", [](const Request&) -> wxString { return CLIENT_VERSION; });
    addCommand("SHOW LOG", [this](const Request&) -> wxString {
        // Without an application the reply is an empty text.
        return application ? application->showLog() : wxString();
    });
    addCommand("CLEAR LOG", [](const Request&) -> wxString {
        postMessage(EVT_CLEAR_LOG);
        return replies::OK;
    });
}
