/*
 * Keeps three kinds of device-password state. The first is the list saved in the configuration,
 * keyed by qualified hub name and device address. The second is the passwords waiting for a
 * successful bind before they are saved. The third is the sendings waiting for the hub's answer. A
 * sent password is awaited for kAnswerSeconds: a use of the device marks it acknowledged, and
 * either a kPasswordNeeded bind answer or a timeout without acknowledgement counts as a refusal.
 * Ending a connection drops all of this state for that connection.
 */
#include "core/DevicePasswords.h"

#include <wx/log.h>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/ControlCharacters.h"
#include "core/DelayScheduler.h"
#include "core/HubModel.h"
#include "core/Language.h"
#include "core/LogHubLine.h"
#include "core/ModelSeams.h"
#include "core/PresavedPasswordList.h"
#include "core/UserMessages.h"
#include "core/UserPrompter.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/records/GetPasswordPayload.h"
#include "core/records/RequestDevicePasswordPayload.h"

DevicePasswords::DevicePasswords(Application& app, HubModel& model, ModelSeams& seams,
                                 DelayScheduler& delays)
    : app_(app), model_(model), seams_(seams), delays_(delays) {}

void DevicePasswords::bindEvents(BusBindings& bindings) {
    bindings.bind(EVT_PRESAVE_DEVICE_PASSWORD, &DevicePasswords::handlePresaveDevicePassword, this);
    bindings.bind(EVT_GET_PASSWORD, &DevicePasswords::handleGetPassword, this);
    // Both passed on: the hub connections send the password, and the use
    // road takes the device (bound before this, so this one sees it first).
    bindings.bind(EVT_SEND_DEVICE_PASSWORD, &DevicePasswords::handleSendDevicePassword, this);
    bindings.bind(EVT_USE_DEVICE, &DevicePasswords::handleUseDevice, this);
    // Bound before the window's own handler, which takes the request first
    // and keeps it: this one answers only where there is no window.
    bindings.bind(EVT_REQUEST_DEVICE_PASSWORD, &DevicePasswords::handleRequestDevicePassword, this);
}

// On false, getPresavedPassword and forgetSavedEntry stop, while savePending goes on with whatever
// value holds.
bool DevicePasswords::readList(wxString* value) {
    return app_.configReadString(config::kPresavedPasswords, value);
}

wxString DevicePasswords::getPresavedPassword(uint32_t address, uint16_t connectionId) {
    wxString value;
    if (!readList(&value))
        return wxString();
    // An unknown connection has no qualified name, so no entry is looked up.
    const wxString hub = model_.getQualifiedHubName(connectionId);
    if (hub.empty())
        return wxString();
    return PresavedPasswordList(value).find(PresavedPasswordList::entryName(hub, address));
}

wxString DevicePasswords::getUnsentPresavedPassword(uint32_t address, uint16_t connectionId) {
    // A saved password already noted as sent is not offered again until a refusal, a successful
    // bind, a forget, a clear or the connection's end removes the note.
    if (savedPasswordSent_.count({address, connectionId}))
        return wxString();
    return getPresavedPassword(address, connectionId);
}

void DevicePasswords::noteSavedPasswordSent(uint32_t address, uint16_t connectionId) {
    savedPasswordSent_.insert({address, connectionId});
}

bool DevicePasswords::forgetSavedEntry(uint32_t address, uint16_t connectionId) {
    // Held across the name lookup, the list read and the write back.
    HubModel::Lock held = model_.lock();
    const wxString hub = model_.getQualifiedHubName(connectionId);
    wxString value;
    if (hub.empty() || !readList(&value))
        return false;
    PresavedPasswordList list(value);
    // Nothing is written when the entry is absent.
    if (!list.remove(PresavedPasswordList::entryName(hub, address)))
        return false;
    app_.configWriteString(config::kPresavedPasswords, list.text());
    return true;
}

bool DevicePasswords::awaitingAnswer(uint32_t address, uint16_t connectionId) const {
    return awaited_.count({address, connectionId}) != 0;
}

// True only when the answer was awaited and its error is kPasswordNeeded; any other answer,
// success included, just ends the wait.
bool DevicePasswords::bindAnswered(uint32_t address, uint16_t connectionId, int error) {
    const auto it = awaited_.find({address, connectionId});
    if (it == awaited_.end())
        return false;
    const bool saved = it->second.saved;
    awaited_.erase(it);
    if (error != kPasswordNeeded)
        return false;
    refused({address, connectionId}, saved);
    return true;
}

void DevicePasswords::answerOverdue(const DeviceKey& device, unsigned sending) {
    const auto it = awaited_.find(device);
    // A different sending number means the password was sent again after this timer started, so
    // only the newest sending can time out; an acknowledged one is left to its bind answer.
    if (it == awaited_.end() || it->second.sending != sending || it->second.acknowledged)
        return;
    const bool saved = it->second.saved;
    awaited_.erase(it);
    refused(device, saved);
}

// A refused password is never saved, and a refused saved one is forgotten:
// the next use asks the user.
void DevicePasswords::refused(const DeviceKey& device, bool saved) {
    const uint32_t address = device.first;
    const uint16_t connectionId = device.second;
    pending_.remove_if(
        [&](const Pending& p) { return p.address == address && p.connectionId == connectionId; });
    savedPasswordSent_.erase(device);
    // The saved entry is forgotten only when a saved password was the one sent; a typed password's
    // refusal leaves the saved list alone.
    const bool forgotten = saved && forgetSavedEntry(address, connectionId);
    logHubLine(HubLineKind::Use, model_.lineSource(connectionId), wxLOG_Message,
               wxString::Format("The hub did not accept the password of device %u on connection "
                                "%u%s",
                                address, unsigned(connectionId),
                                forgotten ? "; the saved password is forgotten" : ""));
    postLoggedErrorMessage(
        wxString::Format(getLanguageString("DEVICE_PASSWORD_REFUSED_MSG"), deviceName(device)));
}

// Gives the first of local name, nickname and product that is not blank once trimmed, in quotes;
// with none, the address, e.g. "17".
wxString DevicePasswords::deviceName(const DeviceKey& device) {
    HubModel::Lock held = model_.lock();
    if (const DeviceEvent* record = model_.findDevice(device.first, device.second)) {
        for (const wxString* name : {&record->localName, &record->nickname, &record->product}) {
            wxString text = *name;
            if (!text.Trim(true).Trim(false).empty())
                return "\"" + replaceControlCharacters(text) + "\"";
        }
    }
    return wxString::Format("%u", device.first);
}

void DevicePasswords::handleSendDevicePassword(wxThreadEvent& event) {
    // Skipped first, so the hub connections get the event even when the payload cannot be read.
    event.Skip();
    AddressConnIdStringPayload request;
    if (!readPayload(event, &request) || request.string.empty())
        return;
    const DeviceKey device{request.address, request.connectionId};
    // Each sending gets a new number and replaces any earlier wait for the device; saved is true
    // when a saved password has been noted as sent to it.
    const unsigned sending = ++sendings_;
    awaited_[device] = Awaited{sending, savedPasswordSent_.count(device) != 0, false};
    delays_.schedule(kAnswerSeconds, [this, device, sending] { answerOverdue(device, sending); });
}

void DevicePasswords::handleUseDevice(wxThreadEvent& event) {
    event.Skip();
    QualifiedAddressPayload request;
    if (!readPayload(event, &request))
        return;
    // Marks the awaited sending acknowledged, so its timeout no longer counts as a refusal.
    const auto it = awaited_.find({request.address, request.connectionId});
    if (it != awaited_.end())
        it->second.acknowledged = true;
}

void DevicePasswords::addPendingPresavedPassword(uint32_t address, uint16_t connectionId,
                                                 const wxString& password) {
    // A password that canStore rejects is not queued, and the user is told it serves this
    // connection only.
    if (!PresavedPasswordList::canStore(password)) {
        postErrorMessage(
            "The password cannot be saved because it contains a comma (\",\"). It is used "
            "for this connection only.");
        return;
    }
    // One pending password per device: a second one replaces the first.
    for (Pending& pending : pending_) {
        if (pending.address == address && pending.connectionId == connectionId) {
            pending.password = password;
            return;
        }
    }
    pending_.push_back({address, connectionId, password});
}

bool DevicePasswords::hasPendingPassword(uint32_t address, uint16_t connectionId) const {
    for (const Pending& pending : pending_) {
        if (pending.address == address && pending.connectionId == connectionId)
            return true;
    }
    return false;
}

void DevicePasswords::forgetPresavedPassword(uint32_t address, uint16_t connectionId) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->address == address && it->connectionId == connectionId) {
            pending_.erase(it);
            break;
        }
    }
    savedPasswordSent_.erase({address, connectionId});
    forgetSavedEntry(address, connectionId);
}

void DevicePasswords::clearPresavedPasswords() {
    // Empties the saved list and the in-memory notes; awaited sendings are kept.
    app_.configWriteString(config::kPresavedPasswords, wxString());
    pending_.clear();
    savedPasswordSent_.clear();
}

void DevicePasswords::bindSucceeded(uint32_t address, uint16_t connectionId) {
    // After a successful bind the device's pending password, if any, becomes its saved one; the
    // first match is enough because each device has at most one.
    savedPasswordSent_.erase({address, connectionId});
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->address == address && it->connectionId == connectionId) {
            const Pending pending = *it;
            pending_.erase(it);
            savePending(pending);
            return;
        }
    }
}

void DevicePasswords::savePending(const Pending& pending) {
    HubModel::Lock held = model_.lock();
    const wxString hub = model_.getQualifiedHubName(pending.connectionId);
    if (hub.empty())
        return;
    // The hub's name goes into the entry name, so a name that canStore rejects blocks saving and
    // the user is told.
    if (!PresavedPasswordList::canStore(hub)) {
        postErrorMessage(wxString::Format(
            "The password of device %u cannot be saved because the hub's name \"%s\" contains "
            "a comma (\",\").",
            pending.address, replaceControlCharacters(hub)));
        return;
    }
    wxString value;
    readList(&value);
    PresavedPasswordList list(value);
    list.set(PresavedPasswordList::entryName(hub, pending.address), pending.password);
    const wxString updated = list.text();
    // Written only when set changed the text; saving the same password again writes nothing.
    if (updated != value)
        app_.configWriteString(config::kPresavedPasswords, updated);
}

void DevicePasswords::connectionEnded(uint16_t connectionId) {
    pending_.remove_if([&](const Pending& p) { return p.connectionId == connectionId; });
    // Erased in place, with erase giving the next iterator; the connection's scheduled timeouts
    // still run but find nothing awaited.
    for (auto it = savedPasswordSent_.begin(); it != savedPasswordSent_.end();) {
        it = it->second == connectionId ? savedPasswordSent_.erase(it) : std::next(it);
    }
    for (auto it = awaited_.begin(); it != awaited_.end();) {
        it = it->first.second == connectionId ? awaited_.erase(it) : std::next(it);
    }
}

void DevicePasswords::handleGetPassword(wxThreadEvent& event) {
    GetPasswordPayload request;
    if (!readPayload(event, &request))
        return;
    // Without a rendezvous there is no waiting thread to wake, so the request is dropped.
    if (!request.rendezvous) {
        wxLogError("A password request without an answer place was dropped");
        return;
    }
    wxString entered;
    const bool confirmed = seams_.prompter->askPassword(request.prompt, &entered);
    wxString current;
    {
        // The current result is read under the rendezvous mutex because the waiting thread shares
        // it; the entered text is appended only when the user confirmed.
        wxMutexLocker lock(request.rendezvous->mutex);
        current = request.rendezvous->result;
    }
    // Whatever the answer, the waiting thread is woken exactly once.
    request.rendezvous->answer(confirmed ? current + entered : current);
}

void DevicePasswords::handlePresaveDevicePassword(wxThreadEvent& event) {
    AddressConnIdStringPayload request;
    if (!readPayload(event, &request))
        return;
    // A non-empty string queues a password, and an empty one forgets the device's password; an
    // empty one with address and connection both 0 clears every saved password.
    if (!request.string.empty())
        addPendingPresavedPassword(request.address, request.connectionId, request.string);
    else if (request.address != 0 || request.connectionId != 0)
        forgetPresavedPassword(request.address, request.connectionId);
    else
        clearPresavedPasswords();
}

void DevicePasswords::handleRequestDevicePassword(wxThreadEvent& event) {
    RequestDevicePasswordPayload request;
    if (!readPayload(event, &request))
        return;
    wxString entered;
    // A cancelled or empty answer sends nothing and only logs how to give the password later.
    if (seams_.prompter->askPassword(getLanguageString("ENTER_PASSWORD"), &entered) &&
        !entered.empty()) {
        AddressConnIdStringPayload send;
        send.address = request.address;
        send.connectionId = request.connectionId;
        send.string = entered;
        // Goes back through the bus, so this send is awaited like any other.
        postMessage(EVT_SEND_DEVICE_PASSWORD, send);
        return;
    }
    // The hub asks whenever it likes: its asking is a line of its uses.
    logHubLine(HubLineKind::Use, model_.lineSource(request.connectionId), wxLOG_Message,
               wxString::Format("Device %u on connection %u needs a password; give it with the "
                                "CONNECT DEVICE command",
                                request.address, unsigned(request.connectionId)));
}
