/*
 * Carries out the service front-end's Application by turning each operation into a text request to
 * the service through hooks_.send and parsing the reply, and forwards the window's bus messages as
 * "EVT," requests or plain commands. The constructor fills empty hooks with the socket transports
 * and switches the process's requests to the socket. init runs checkService and then start, which
 * binds the forwarders, reads settings, builds the controller and starts the poll and the password
 * hints. The poll's two handlers reach the main thread through onMainThread, whose weak pointer to
 * alive_ drops work queued after destruction. stop sets stopping_, after which exit requests and
 * poll endings do nothing.
 */
#include "control/ServiceApplication.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/defs.h>
#include <wx/log.h>

#include <cstdlib>
#include <vector>

#include "control/IPCClient.h"
#include "control/ServiceVersion.h"
#include "core/ConfigKeys.h"
#include "core/Controller.h"
#include "core/Language.h"
#include "core/PlatformInfo.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/EmptyPayload.h"
#include "core/payloads/HostPortPayload.h"
#include "core/payloads/IgnoreDevicePayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/payloads/RenameServerPayload.h"
#include "core/payloads/ToggleAutoUseGroupPayload.h"
#include "core/payloads/ToggleAutoUsePayload.h"
#include "core/records/AppExitRequestPayload.h"

namespace {

// Shown when the service answers VERSION with an error text, which fills the %s.
const char* const kUpgradeReplyText =
    "You need to upgrade your Varnexa Manager to at least version 3.1.2.1 to use the service "
    "GUI (%s)";
// The four parts of the parsed version fill the %ld fields when ServiceVersion reports them
// unsupported.
const char* const kUpgradeVersionText =
    "You need to upgrade your Varnexa Manager to at least version 3.1.2.1 to use the service "
    "GUI. The service is running %ld.%ld.%ld.%ld";
// Used when the VERSION request itself fails; %s takes the transport's error text.
const char* const kNoVersionText =
    "There was an error communicating with the service, please restart the service (%s)";
// The default a presence probe reads a key with: any text but the empty one.
const char* const kMissingProbe = "<missing>";

// A key or an argument the request can carry: a comma would end it early.
bool fitsInRequest(const wxString& text) {
    // Requests are comma-separated fields, so a key like "a,b" would end at "a". Callers check
    // keys, folders and names before sending anything; values placed after the key are not
    // checked.
    return text.find(',') == wxString::npos;
}

// strtol reads leading digits and stops at the first other character, giving 0 when there are
// none: "42abc" gives 42, "abc" gives 0.
long replyNumber(const wxString& text) {
    return std::strtol(text.utf8_string().c_str(), nullptr, 10);
}

// ToLong succeeds only when the whole text is a base-10 number, so "42" passes while "42abc" and
// an empty reply fail.
bool isWholeNumberReply(const wxString& text) {
    long value = 0;
    return !text.empty() && text.ToLong(&value, 10);
}

// The name of the user that owns the channel's folder, when that is another
// user than this process's and this process is not root: such a user's
// daemon does not let us in.
bool channelOfAnotherUser(wxString* owner, bool* ownerIsRoot) {
    // Root is never told that the channel belongs to someone else.
    if (geteuid() == 0)
        return false;
    struct stat st;
    // lstat does not follow a symlink, so a link in place of the folder counts as no folder; a
    // missing folder, or one this user owns, also gives false.
    if (lstat(platformInfo().ipcSocketDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid == geteuid())
        return false;
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r stores the entry's strings in this buffer; when the lookup fails or finds no
    // user, the numeric uid is used instead, e.g. "1001".
    std::vector<char> buffer(16384);
    if (getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        *owner = wxString::FromUTF8(found->pw_name);
    else
        *owner = wxString::Format("%lu", static_cast<unsigned long>(st.st_uid));
    *ownerIsRoot = st.st_uid == 0;
    return true;
}

wxString notOwnerText(const wxString& owner, bool ownerIsRoot) {
    // A root owner gets the plain sudo command; any other owner gets sudo -u with its name, e.g.
    // owner "svc" gives "sudo -u svc ..." in the second %s.
    const wxString command = ownerIsRoot ? wxString("sudo vnxmanager --service-gui")
                                         : "sudo -u " + owner + " vnxmanager --service-gui";
    return wxString::Format(ServiceApplication::NOT_OWNER_TEXT, owner, command);
}

}  // namespace

const char* const ServiceApplication::NOT_RUNNING_TEXT =
    "The Varnexa Manager service is not currently running.\n\nPlease install/start the service "
    "first";
const char* const ServiceApplication::NOT_OWNER_TEXT =
    "The Varnexa Manager service runs as the user \"%s\", and only that user may control it.\n\n"
    "Start this window as that user, for example:\n%s";
const char* const ServiceApplication::OTHER_USER_TEXT =
    "The Varnexa Manager service runs as another user, and only that user may control it.\n\n"
    "Start this window as that user (for example with sudo).";
const char* const ServiceApplication::SERVICE_STOPPED_TEXT =
    "The Varnexa Manager service has stopped: it is not running any more.\n\nThis window closes "
    "now.";
const char* const ServiceApplication::SERVICE_SILENT_TEXT =
    "The Varnexa Manager service has stopped answering.\n\nThis window closes now.";
const char* const ServiceApplication::UNREADABLE_STATE_TEXT = "Parsing polling xml failed (%s)";

ServiceApplication::ServiceApplication(Hooks hooks) : hooks_(std::move(hooks)) {
    serviceMode = true;
    // Only the hooks a caller leaves empty fall back to the socket transports, so tests can
    // replace either one alone.
    if (!hooks_.send)
        hooks_.send = &sendIPCRequest;
    if (!hooks_.sendPoll) {
        hooks_.sendPoll = [](const wxString& request, wxString& reply, wxString& error,
                             int stopFd) {
            return sendSocketRequest(request, reply, error, stopFd);
        };
    }
    // Every request of the front end goes over the socket: one connection
    // each, so the poll thread and the main thread never share one.
    setIPCUseSocket(true);
    // The destructor clears this registration only while it still points at this object.
    setApplication(this);
}

ServiceApplication::~ServiceApplication() {
    // A front end already stopped by finishExit finds its controller gone and the hints and poll
    // already stopped.
    stop();
    if (getApplication() == this)
        setApplication(nullptr);
    // What outlives the front end in this process (a test program) talks
    // to instances on the default transport again.
    setIPCUseSocket(false);
}

// --- Start ---

ServiceApplication::Verdict ServiceApplication::checkService() {
    // The checks run in order, and the first one that fails decides: no answer, an unauthorized
    // channel, a non-service instance, a failed or error VERSION reply, an unsupported version.
    // Only the non-service case returns ok false with an empty message.
    Verdict verdict;
    wxString owner;
    bool ownerIsRoot = false;
    wxString reply;
    wxString error;
    // A failed IS SERVICE means nothing answered; the folder's owner tells a daemon of another
    // user apart from no service at all.
    if (!ask("IS SERVICE", &reply)) {
        if (channelOfAnotherUser(&owner, &ownerIsRoot))
            verdict.message = notOwnerText(owner, ownerIsRoot);
        else
            verdict.message = NOT_RUNNING_TEXT;
        verdict.style = wxOK | wxICON_EXCLAMATION;
        return verdict;
    }
    // The channel let us ask whether it serves, and nothing more.
    if (reply.StartsWith("TRUE,NOAUTH")) {
        verdict.message = channelOfAnotherUser(&owner, &ownerIsRoot)
                              ? notOwnerText(owner, ownerIsRoot)
                              : wxString(OTHER_USER_TEXT);
        verdict.style = wxOK | wxICON_EXCLAMATION;
        return verdict;
    }
    if (!reply.StartsWith("TRUE")) {
        // An ordinary window instance: bring its window forward instead.
        ask("SHOW", nullptr);
        return verdict;
    }
    reply.clear();
    // VERSION goes through hooks_.send directly, not ask, so that the transport's error text can
    // be shown.
    if (!hooks_.send("VERSION", reply, error)) {
        verdict.message = wxString::Format(kNoVersionText, error);
        verdict.style = wxOK | wxICON_EXCLAMATION;
        return verdict;
    }
    if (reply.StartsWith("ERROR:")) {
        verdict.message = wxString::Format(kUpgradeReplyText, reply);
        verdict.style = wxOK | wxICON_ERROR;
        return verdict;
    }
    // serviceVersion is filled even when the version then proves unsupported.
    serviceVersion = reply;
    const ServiceVersion version = ServiceVersion::parse(reply);
    if (!version.isSupported()) {
        verdict.message = wxString::Format(kUpgradeVersionText, version.major, version.minor,
                                           version.revision, version.build);
        verdict.style = wxOK | wxICON_ERROR;
        return verdict;
    }
    verdict.ok = true;
    return verdict;
}

bool ServiceApplication::init() {
    const Verdict verdict = checkService();
    if (!verdict.ok) {
        // An empty message with ok false (the SHOW case) ends without a message box.
        if (!verdict.message.empty() && hooks_.showMessage)
            hooks_.showMessage(verdict.message, verdict.style);
        return false;
    }
    return start();
}

bool ServiceApplication::start() {
    // The forwarders are bound first; when no controller can be built they are unbound again, so
    // nothing is forwarded for a front end that did not start.
    bindEvents();
    setLanguage(readSetting(this, config::kLanguage));
    qualifyByName = readSetting(this, config::kQualifyByName);
    qualifyByInterface = readSetting(this, config::kQualifyByInterface);
    controller = hooks_.makeWindowController
                     ? hooks_.makeWindowController("service", this, true).release()
                     : nullptr;
    if (!controller) {
        unbindEvents();
        return false;
    }
    ServiceStatePoll::Handlers handlers;
    // Both handlers are called on the poll thread and only queue work for the main thread.
    handlers.serviceLost = [this](const wxString& error) {
        onMainThread([this, error] { serviceLost(error); });
    };
    handlers.unreadableAnswer = [this](const wxString& answer) {
        onMainThread([this, answer] { unreadableAnswer(answer); });
    };
    passwordHints_ = std::make_unique<ServicePasswordHints>(hooks_.send, hooks_.showMessage);
    poll_ = std::make_unique<ServiceStatePoll>(hooks_.sendPoll, std::move(handlers));
    // A poll that cannot start is logged and dropped, but the front end still starts; stop then
    // skips the null poll_.
    if (!poll_->start()) {
        wxLogError("The state poll of the service front-end cannot be started");
        poll_.reset();
    }
    // The controller starts last, once the hints and the poll exist.
    controller->start();
    return true;
}

// --- Requests ---

bool ServiceApplication::ask(const wxString& request, wxString* reply) {
    // The transport's error text is dropped here. A null reply means that only whether an answer
    // came matters.
    wxString answer;
    wxString error;
    if (!hooks_.send(request, answer, error))
        return false;
    if (reply)
        *reply = answer;
    return true;
}

bool ServiceApplication::askOk(const wxString& request) {
    wxString reply;
    // Only an exact "OK" counts; any other reply, an error text included, gives false.
    return ask(request, &reply) && reply == "OK";
}

// The channel answers a read of a missing key with its default: the empty
// default first, and only an empty answer is asked again with a default
// that no empty value can give back.
ServiceApplication::Presence ServiceApplication::readString(const wxString& key, wxString* value) {
    if (!fitsInRequest(key))
        return Presence::Unanswered;
    wxString reply;
    if (!ask("CONFIG_READ_STRING," + key, &reply))
        return Presence::Unanswered;
    // E.g. a stored "en" comes back on the first request; a stored empty value and a missing key
    // both come back empty and need the second request.
    if (!reply.empty()) {
        *value = reply;
        return Presence::Present;
    }
    if (!ask(wxString::Format("CONFIG_READ_STRING,%s,%s", key, kMissingProbe), &reply))
        return Presence::Unanswered;
    // Missing key: the probe comes back. Key holding "": the reply is empty, and it is reported
    // Present with an empty value.
    if (reply == kMissingProbe)
        return Presence::Missing;
    *value = reply;
    return Presence::Present;
}

// --- Application ---

bool ServiceApplication::configWriteString(const wxString& key, const wxString& value) {
    // The service takes everything after the key as the value, commas too.
    return fitsInRequest(key) && askOk(wxString::Format("CONFIG_WRITE_STRING,%s,%s", key, value));
}

bool ServiceApplication::configWriteBool(const wxString& key, bool value) {
    // Booleans travel as 1 or 0.
    return fitsInRequest(key) &&
           askOk(wxString::Format("CONFIG_WRITE_BOOL,%s,%d", key, value ? 1 : 0));
}

bool ServiceApplication::configWriteInt(const wxString& key, int value, bool flush) {
    // flush travels as a third field: key "x", value 5 and flush true give CONFIG_WRITE_INT,x,5,1.
    return fitsInRequest(key) &&
           askOk(wxString::Format("CONFIG_WRITE_INT,%s,%d,%d", key, value, flush ? 1 : 0));
}

bool ServiceApplication::configReadString(const wxString& key, wxString* out) {
    // Only a Present key writes *out; a missing key or no answer leaves *out untouched and gives
    // false.
    wxString value;
    if (readString(key, &value) != Presence::Present)
        return false;
    *out = value;
    return true;
}

bool ServiceApplication::configReadString(const wxString& key, wxString* out,
                                          const wxString& defaultValue) {
    // A missing key writes the default into *out and no answer leaves *out untouched; the result
    // is true only for a stored value.
    wxString value;
    switch (readString(key, &value)) {
        case Presence::Present:
            *out = value;
            return true;
        case Presence::Missing:
            *out = defaultValue;
            return false;
        case Presence::Unanswered:
            break;
    }
    return false;
}

wxString ServiceApplication::configReadString(const wxString& key, const wxString& defaultValue) {
    // No answer gives an empty text, not the default.
    wxString value;
    switch (readString(key, &value)) {
        case Presence::Present:
            return value;
        case Presence::Missing:
            return defaultValue;
        case Presence::Unanswered:
            break;
    }
    return wxString();
}

bool ServiceApplication::configReadLong(const wxString& key, long* out, long defaultValue) {
    // The default is sent along, so a missing key comes back as the default. *out always gets
    // strtol's reading, and the result says whether the reply was a whole number: "12x" gives *out
    // 12 and false.
    wxString reply;
    if (!fitsInRequest(key) ||
        !ask(wxString::Format("CONFIG_READ_LONG,%s,%ld", key, defaultValue), &reply))
        return false;
    *out = replyNumber(reply);
    return isWholeNumberReply(reply);
}

long ServiceApplication::configReadLong(const wxString& key, long defaultValue) {
    // No answer gives 0, not the default.
    wxString reply;
    if (!fitsInRequest(key) ||
        !ask(wxString::Format("CONFIG_READ_LONG,%s,%ld", key, defaultValue), &reply))
        return 0;
    return replyNumber(reply);
}

int ServiceApplication::configReadInt(const wxString& key, int defaultValue) {
    wxString reply;
    if (!fitsInRequest(key) ||
        !ask(wxString::Format("CONFIG_READ_INT,%s,%d", key, defaultValue), &reply))
        return 0;
    // The long reading is narrowed to int by a plain cast.
    return static_cast<int>(replyNumber(reply));
}

bool ServiceApplication::configReadBool(const wxString& key, bool defaultValue) {
    wxString reply;
    if (!fitsInRequest(key) ||
        !ask(wxString::Format("CONFIG_READ_BOOL,%s,%d", key, defaultValue ? 1 : 0), &reply))
        return false;
    // Either "1" or "TRUE" in any letter case counts as true; anything else, "0" or an error text
    // included, is false.
    return reply == "1" || reply.IsSameAs("TRUE", false);
}

void ServiceApplication::configReset() {
    ask("CONFIG_RESET", nullptr);
}

wxString ServiceApplication::getConnectionIpAsString(uint16_t connectionId) {
    wxString reply;
    // A failed request leaves reply empty, so the empty text is returned.
    ask(wxString::Format("GET_CONNECTION_IP_AS_STRING,%u", static_cast<unsigned>(connectionId)),
        &reply);
    return reply;
}

wxString ServiceApplication::getSslPeerInfoString(uint16_t connectionId) {
    wxString reply;
    ask(wxString::Format("GET_SSL_PEER_INFO_STRING,%u", static_cast<unsigned>(connectionId)),
        &reply);
    return reply;
}

wxString ServiceApplication::certList(const wxString& folder) {
    wxString reply;
    // A folder with a comma is not sent and gives the empty text.
    if (fitsInRequest(folder))
        ask("CERT_LIST," + folder, &reply);
    return reply;
}

bool ServiceApplication::certAdd(const wxString& name, const wxString& contents) {
    // The service takes everything after the name as the contents.
    return fitsInRequest(name) && askOk(wxString::Format("CERT_ADD,%s,%s", name, contents));
}

bool ServiceApplication::certRemove(const wxString& name) {
    return fitsInRequest(name) && askOk("CERT_REMOVE," + name);
}

wxString ServiceApplication::showLog() {
    wxString reply;
    ask("SHOW LOG", &reply);
    return reply;
}

// --- Bus ---

template <class Payload>
void ServiceApplication::forwardPayloadEvent(wxThreadEvent& event) {
    Payload payload;
    // A payload that cannot be read from the event is not forwarded. Otherwise the request is
    // "EVT," plus the payload serialized with the event's id, and the reply is ignored.
    if (!readPayload(event, &payload))
        return;
    ask("EVT," + payload.serialize(event.GetId()), nullptr);
}

template <class Payload>
void ServiceApplication::forwardUseEvent(wxThreadEvent& event) {
    Payload payload;
    if (!readPayload(event, &payload))
        return;
    // The hints hear of the use before the request goes out; passwordHints_ is null until start
    // has built it.
    if (passwordHints_)
        passwordHints_->useRequested(payload.connectionId);
    ask("EVT," + payload.serialize(event.GetId()), nullptr);
}

// Messages without data of their own: the window (and the service) see them
// too. A refresh the poll posted is the service's own: sent back, it would
// make the service mark its next answer again.
void ServiceApplication::forwardEmptyPayloadEvent(wxThreadEvent& event) {
    event.Skip();
    // The poll marks its own refreshes with POLL_REFRESH_MARK in the event's int; only refreshes
    // with that mark are held back.
    if (event.GetId() == EVT_REFRESH && event.GetInt() == ServiceStatePoll::POLL_REFRESH_MARK)
        return;
    ask("EVT," + EmptyPayload().serialize(event.GetId()), nullptr);
}

void ServiceApplication::bindEvents() {
    using Self = ServiceApplication;
    // Every binding goes through bindings_, so unbindAll in unbindEvents removes all of them at
    // once.
    auto& b = bindings_;
    b.bind(EVT_STOP_USING_GROUP, &Self::forwardPayloadEvent<QualifiedGroupPayload>, this);
    b.bind(EVT_PERFORM_STOP_USING_GROUP, &Self::forwardPayloadEvent<QualifiedGroupPayload>, this);
    b.bind(EVT_USE_GROUP, &Self::forwardUseEvent<QualifiedGroupPayload>, this);
    b.bind(EVT_STOP_USING_DEVICE, &Self::forwardPayloadEvent<QualifiedAddressPayload>, this);
    b.bind(EVT_PERFORM_STOP_USING_DEVICE, &Self::forwardPayloadEvent<QualifiedAddressPayload>,
           this);
    b.bind(EVT_USE_DEVICE, &Self::forwardUseEvent<QualifiedAddressPayload>, this);
    b.bind(EVT_PRESAVE_DEVICE_PASSWORD, &Self::forwardPayloadEvent<AddressConnIdStringPayload>,
           this);
    b.bind(EVT_IGNORE_DEVICE, &Self::forwardPayloadEvent<IgnoreDevicePayload>, this);
    b.bind(EVT_APP_EXIT_REQUEST, &Self::onExitRequest, this);
    b.bind(EVT_SET_DEVICE_NICKNAME, &Self::forwardPayloadEvent<AddressConnIdStringPayload>, this);
    b.bind(EVT_SET_GROUP_NICKNAME, &Self::forwardPayloadEvent<AddressConnIdStringPayload>, this);
    b.bind(EVT_TOGGLE_AUTO_FIND, [this](wxThreadEvent&) { ask("AUTOFIND", nullptr); });
    // Restoring the defaults switches finding off, whatever it was.
    b.bind(EVT_AUTO_FIND_OFF, [this](wxThreadEvent&) { ask("AUTOFIND,OFF", nullptr); });
    b.bind(EVT_TOGGLE_AUTO_USE_ALL, [this](wxThreadEvent&) { ask("AUTOCONNECT ALL", nullptr); });
    b.bind(EVT_TOGGLE_AUTO_USE_HUB, &Self::forwardPayloadEvent<ToggleAutoUsePayload>, this);
    b.bind(EVT_TOGGLE_AUTO_USE_GROUP, &Self::forwardPayloadEvent<ToggleAutoUseGroupPayload>, this);
    b.bind(EVT_RENAME_HUB, &Self::forwardPayloadEvent<RenameServerPayload>, this);
    b.bind(EVT_SEND_DEVICE_PASSWORD, &Self::forwardPayloadEvent<AddressConnIdStringPayload>, this);
    b.bind(EVT_ADD_KNOWN_HUB, &Self::forwardPayloadEvent<HostPortPayload>, this);
    b.bind(EVT_REMOVE_KNOWN_HUB, &Self::forwardPayloadEvent<HostPortPayload>, this);
    b.bind(EVT_HIDE_HUB, &Self::forwardPayloadEvent<HostPortPayload>, this);
    b.bind(EVT_UNHIDE_HUB, &Self::forwardPayloadEvent<HostPortPayload>, this);
    // An install request is turned into an exit request, so the front end closes by the same path
    // as any exit.
    b.bind(EVT_INSTALL_SERVICE_REQUEST, &Self::onInstallServiceRequest, this);
    b.bind(EVT_REFRESH, &Self::forwardEmptyPayloadEvent, this);
    b.bind(EVT_CLIENT_ID_CHANGED, &Self::forwardEmptyPayloadEvent, this);
    b.bind(EVT_CLEAR_LOG, &Self::forwardEmptyPayloadEvent, this);
}

void ServiceApplication::unbindEvents() {
    bindings_.unbindAll();
}

// The service keeps running, and keeps its devices in use: the user is
// never asked.
void ServiceApplication::onExitRequest(wxThreadEvent&) {
    // Once stop has begun, repeated exit requests do nothing.
    if (stopping_)
        return;
    // A modal dialog of the window may be below us on the stack: the window
    // ends it and has us called again once it has returned.
    std::weak_ptr<bool> alive = alive_;
    // When readyToStop returns false, the controller calls the callback later; the weak pointer
    // makes that late call do nothing if this object is gone by then.
    if (controller && !controller->readyToStop([this, alive] {
            if (alive.lock())
                finishExit();
        }))
        return;
    finishExit();
}

void ServiceApplication::finishExit() {
    // The deferred callback can arrive after another path has already stopped the front end.
    if (stopping_)
        return;
    stop();
    if (hooks_.endApplication)
        hooks_.endApplication();
}

void ServiceApplication::stop() {
    // stopping_ is set first, so hand-overs that the poll thread has already queued see it when
    // they run on the main thread and do nothing.
    stopping_ = true;
    setExiting(true);
    if (controller) {
        controller->stop();
        // start released the controller from its unique_ptr, so this object owns it and deletes it
        // once it has stopped.
        delete controller;
        controller = nullptr;
    }
    unbindEvents();
    if (passwordHints_)
        passwordHints_->stop();
    // poll_ is null when the poll could not start.
    if (poll_)
        poll_->stop();
}

void ServiceApplication::onInstallServiceRequest(wxThreadEvent&) {
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
}

void ServiceApplication::onMainThread(std::function<void()> work) {
    std::weak_ptr<bool> alive = alive_;
    // CallAfter queues the work for the main loop. The lambda holds only a weak pointer, so work
    // still queued when this object is destroyed is dropped.
    wxTheApp->CallAfter([alive, work] {
        if (alive.lock())
            work();
    });
}

void ServiceApplication::serviceLost(const wxString& error) {
    // A loss noticed after stop has begun shows no message.
    if (stopping_)
        return;
    // The channel's own words are for whoever looks into the details.
    wxLogMessage("The service front-end lost the service: %s", error);
    if (hooks_.showMessage)
        hooks_.showMessage(lostServiceText(error), wxOK | wxICON_EXCLAMATION);
    // showMessage returns only once the box is closed, so the exit request follows the user's
    // reading of the message.
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
}

wxString ServiceApplication::lostServiceText(const wxString& error) {
    // isNotRunningError decides, from the client's error text, between a service that is gone and
    // one that is only silent.
    return isNotRunningError(error) ? SERVICE_STOPPED_TEXT : SERVICE_SILENT_TEXT;
}

void ServiceApplication::unreadableAnswer(const wxString& summary) {
    // Follows the same path as serviceLost: a message, then the usual exit request, skipped once
    // stop has begun.
    if (stopping_)
        return;
    if (hooks_.showMessage)
        hooks_.showMessage(wxString::Format(UNREADABLE_STATE_TEXT, summary), wxOK | wxICON_ERROR);
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(false));
}
