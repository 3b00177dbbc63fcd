/*
 * Reports the hubs stored in the known-hub setting. A one-shot timer posts
 * EVT_START_MANUAL_LOOKUP, whose handler warns once about entries that are not host:port and then
 * reports every entry that splits as host:port, each with a TCP transport whose encryption follows
 * the encrypt-all setting. start and refresh repeat the report from the stored list; stop has
 * nothing to do, since no thread or periodic work runs. The add and remove handlers edit the
 * comma-separated list in the configuration, and an added hub is reported at once.
 */
#include "hub/ManualLookupService.h"

#include <wx/log.h>

#include <memory>

#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "core/ControlCharacters.h"
#include "core/HubLineSource.h"
#include "core/LogHubLine.h"
#include "core/ParseHostPort.h"
#include "core/TextCut.h"
#include "core/payloads/HostPortPayload.h"
#include "hub/HubList.h"
#include "hub/TCPTransport.h"

namespace {
// The entries of the list that reach no hub are named at start, the first
// few of them, each cut to a short text.
constexpr size_t kUnreadEntriesListed = 8;
// Each listed entry is cut before its control characters are replaced, so one odd entry cannot
// make the warning long.
constexpr size_t kUnreadEntryChars = 64;
}  // namespace

ManualLookupService::ManualLookupService(Application* app, std::chrono::milliseconds startDelay)
    : LookupService(app, "Manual", "Manually specify servers"), startTimer(this) {
    // Binding in the constructor means add and remove requests are handled even before the first
    // report.
    bindEvents();
    Bind(wxEVT_TIMER, &ManualLookupService::onStartTimer, this, startTimer.GetId());
    // The timer fires once; unbindEvents stops it, so a finder unbound within the delay never
    // reports on its own.
    startTimer.StartOnce(static_cast<int>(startDelay.count()));
}

ManualLookupService::~ManualLookupService() {
    startTimer.Stop();
}

void ManualLookupService::bindEvents() {
    bindings.bind(EVT_ADD_KNOWN_HUB, &ManualLookupService::onAddKnownHub, this);
    bindings.bind(EVT_START_MANUAL_LOOKUP, &ManualLookupService::onStartManualLookup, this);
    bindings.bind(EVT_REMOVE_KNOWN_HUB, &ManualLookupService::onRemoveKnownHub, this);
}

void ManualLookupService::unbindEvents() {
    LookupService::unbindEvents();
    bindings.unbindAll();
    startTimer.Stop();
}

void ManualLookupService::start() {
    reportKnownHubs();
}

void ManualLookupService::stop() {}

void ManualLookupService::refresh() {
    reportKnownHubs();
}

void ManualLookupService::onStartTimer(wxTimerEvent&) {
    // The report goes through the bus, so it runs in onStartManualLookup like a posted start.
    postMessage(EVT_START_MANUAL_LOOKUP);
}

void ManualLookupService::onStartManualLookup(wxThreadEvent&) {
    logUnreadEntries();
    start();
}

void ManualLookupService::logUnreadEntries() {
    wxString listed;
    size_t count = 0;
    for (const wxString& piece : HubList::entries(readSetting(app, config::kManualHubs))) {
        // An entry counts as unread when splitHostPortEntry fails or yields an empty host.
        wxString host;
        uint32_t port = 0;
        // An empty piece only separates the others.
        if (piece.empty() || (splitHostPortEntry(piece, &host, &port) && !host.empty()))
            continue;
        // count goes on past the eight listed so the warning can say how many more: 11 unread
        // entries list 8 and add " and 3 more".
        if (++count <= kUnreadEntriesListed) {
            listed += wxString(listed.empty() ? "" : ", ") + "\"" +
                      replaceControlCharacters(cutText(piece, kUnreadEntryChars)) + "\"";
        }
    }
    // With no unread entry nothing is logged.
    if (count == 0)
        return;
    if (count > kUnreadEntriesListed)
        listed += wxString::Format(" and %lu more",
                                   static_cast<unsigned long>(count - kUnreadEntriesListed));
    wxLogWarning(
        "Known hubs: %s %s no host:port, and no hub is looked for there; Known Hubs "
        "removes %s",
        listed, count == 1 ? "is" : "are", count == 1 ? "it" : "them");
}

void ManualLookupService::reportKnownHubs() {
    const wxString list = readSetting(app, config::kManualHubs);
    for (const wxString& piece : HubList::entries(list)) {
        // Pieces without "host:port" are skipped, among them a hub named by
        // its 22-character id, which this finder does not handle.
        wxString host;
        uint32_t port = 0;
        if (!splitHostPortEntry(piece, &host, &port))
            continue;
        reportKnownHub(host, port, piece);
    }
}

void ManualLookupService::reportKnownHub(const wxString& host, uint32_t port,
                                         const wxString& entryText) {
    noteKnownHub(hubLineAddress(host, port));
    // The encryption setting is read at each report, so a change applies from the next start or
    // refresh.
    const bool secure = readSetting(app, config::kEncryptAll);
    reportHub(std::make_unique<TCPTransport>(-1, app, host, port, secure), entryText);
}

void ManualLookupService::onAddKnownHub(wxThreadEvent& event) {
    // Skip lets any other handler of the add request see it as well.
    event.Skip();
    HostPortPayload hub;
    if (!readPayload(event, &hub))
        return;
    // An entry that cannot be stored is logged and neither stored nor reported.
    if (!HubList::isStorable(hub.host, hub.port)) {
        wxLogMessage(
            "Known hub %s:%d not added: the port must be 1 to 65535 and the host "
            "must be given and must not contain \",\"",
            hub.host, static_cast<int>(hub.port));
        return;
    }
    const uint32_t port = static_cast<uint32_t>(hub.port);
    const wxString list = readSetting(app, config::kManualHubs);
    const wxString entry = HubList::makeEntry(hub.host, port);
    // The list is checked in its stored form, so a hub already listed is neither stored again nor
    // reported again.
    if (HubList::contains(list, entry))
        return;
    // The comma is added only to a non-empty list, so the list never begins with a separator.
    app->configWriteString(config::kManualHubs.key, list.empty() ? entry : list + "," + entry);
    // The user asked for this hub: its connection's lines are written, also
    // when it was connected a moment ago.
    noteHubAskedFor(hubLineAddress(hub.host, port));
    // The connection uses the host as given; the list keeps it in lower case.
    reportKnownHub(hub.host, port, entry);
}

void ManualLookupService::onRemoveKnownHub(wxThreadEvent& event) {
    event.Skip();
    HostPortPayload hub;
    if (!readPayload(event, &hub))
        return;
    // The handler only unpacks the payload; removeKnownHub does the checks.
    removeKnownHub(hub.host, hub.port);
}

void ManualLookupService::removeKnownHub(const wxString& host, long port) {
    // Out-of-range ports are ignored before the list is read, so the cast below never sees a
    // negative or oversized value.
    if (port < 1 || port > 65535)
        return;
    wxString list = readSetting(app, config::kManualHubs);
    if (HubList::remove(&list, HubList::makeEntry(host, static_cast<uint32_t>(port)))) {
        // The setting is written only when an entry was actually removed.
        app->configWriteString(config::kManualHubs.key, list);
    }
}
