/*
 * The constructor binds bus handlers, builds the finders and a registry around the hidden-hub
 * check, and starts a thread that posts EVT_AUTO_REFRESH each period. A found hub goes from
 * onHubFound to connectHub, which adds a Connection only when a share of the thread budget is
 * free; otherwise its transport is parked in HubsWaitingForThreads, whose retry calls connectHub
 * again. A connection leaves the registry when it reports ConnectionPhase::Ended. Shut-down runs
 * on its own thread, waits a bounded time for the registry to empty, then posts
 * EVT_CONNECTIONS_CLOSED, whose handler unbinds and deletes the finders.
 */
#include "hub/ConnectionManager.h"

#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "core/HubLineKind.h"
#include "core/HubLineSource.h"
#include "core/LogHubLine.h"
#include "core/payloads/HostPortPayload.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/LookupStateChangePayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "core/records/RecordStates.h"
#include "hub/Connection.h"
#include "hub/ConnectionRegistry.h"
#include "hub/HiddenHubService.h"
#include "hub/HubsWaitingForThreads.h"
#include "hub/LookupServiceSet.h"
#include "hub/TCPTransport.h"

namespace {

// Beyond a year a period means "never"; it must not overflow the clock.
constexpr long LONGEST_REFRESH_PERIOD_S = 365L * 24 * 3600;

// Connections that did not end keep using their registry from their own
// threads: it is kept here, reachable and never freed, until the process ends.
void keepUntilProcessEnd(std::unique_ptr<ConnectionRegistry> registry) {
    static std::mutex mutex;
    // Allocated with new and never deleted, so no static destructor at exit frees the kept
    // registries while connection threads still use them.
    static auto* kept = new std::vector<std::unique_ptr<ConnectionRegistry>>;
    // The mutex serializes pushes onto the shared vector; entries are only ever added.
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(std::move(registry));
}

}  // namespace

ConnectionManager::ConnectionManager(Application* application,
                                     std::atomic<ClientDriver*>* clientDriverRef,
                                     const HubFinders::Factory& parts,
                                     std::shared_ptr<ThreadBudget> threads)
    : application(application), clientDriverRef(clientDriverRef), threads(std::move(threads)) {
    // Paired with sslLibraryCleanup as the last step of the destructor.
    TCPTransport::sslLibraryInit();
    const wxString caFile = readSetting(application, config::kSslCaFile);
    if (!caFile.empty())
        wxLogMessage("Using SSL CA File %s", caFile);
    bindEvents();
    // Without a makeLookupServices factory no finder exists, and deleteLookupServices then does
    // nothing.
    if (parts.makeLookupServices)
        lookupServices = parts.makeLookupServices(application);
    // A missing hidden-hub factory gives the registry a null check, so no hub is hidden.
    registry = std::make_unique<ConnectionRegistry>(
        parts.makeHiddenHubService ? parts.makeHiddenHubService(application) : nullptr);
    waitingHubs = std::make_unique<HubsWaitingForThreads>(
        std::chrono::milliseconds(readSetting(application, config::kThreadWaitRetryMs)),
        [this](const wxString& name, std::unique_ptr<Transport>& transport) {
            // The retry callback returns false only when there is still no room; a hub that was
            // connected or dropped counts as done.
            return connectHub(name, transport) != HubOutcome::NoThreads;
        });
    // Started last, once every member the routine and postMessage rely on is set up.
    refreshThread.startOrLog("hub-refresh", "refresh", [this] { refreshThreadRoutine(); });
}

HubFinders::Factory ConnectionManager::standardParts() {
    HubFinders::Factory parts;
    parts.makeLookupServices = &LookupServiceSet::makeStandard;
    parts.makeHiddenHubService = [](Application* application) -> std::unique_ptr<HiddenHubCheck> {
        return std::make_unique<HiddenHubService>(application);
    };
    return parts;
}

ConnectionManager::~ConnectionManager() {
    // Setting the flag, then taking and releasing wakeMutex before notifying, means the refresh
    // thread is either before its predicate check, where it sees the flag, or already waiting,
    // where it gets the notify. Either way the wake-up cannot be lost.
    shuttingDown = true;
    { std::lock_guard<std::mutex> lock(wakeMutex); }
    wakeCondition.notify_all();
    // Releases a waitUntilEmpty in the shut-down thread early, so both joins below return
    // promptly.
    registry->stopWaiting();
    refreshThread.join();
    shutdownThread.join();
    // Handlers are unbound before the finders and waiting hubs they use are deleted.
    unbindEvents();
    deleteLookupServices();
    waitingHubs->clear();
    const size_t left = registry->size();
    if (left != 0) {
        wxLogError(
            "%u hub connections had not ended at shut-down; they are left to the end of "
            "the process",
            static_cast<unsigned>(left));
        // The moved-from registry pointer is null afterwards, so the member's own destructor frees
        // nothing the remaining connection threads still reach.
        keepUntilProcessEnd(std::move(registry));
    }
    TCPTransport::sslLibraryCleanup();
}

void ConnectionManager::bindEvents() {
    bindings.bind(EVT_HUB_FOUND, &ConnectionManager::onHubFound, this);
    bindings.bind(EVT_REMOVE_KNOWN_HUB, &ConnectionManager::onRemoveKnownHub, this);
    bindings.bind(EVT_HIDE_HUB, &ConnectionManager::onHideHub, this);
    bindings.bind(EVT_CONNECTION_CHANGED, &ConnectionManager::onConnectionChanged, this);
    bindings.bind(EVT_SHUTDOWN_CONNECTION_MANAGER, &ConnectionManager::onShutdown, this);
    bindings.bind(EVT_AUTO_REFRESH, &ConnectionManager::onAutoRefresh, this);
    bindings.bind(EVT_CLIENT_ID_CHANGED, &ConnectionManager::onClientIdChanged, this);
    bindings.bind(EVT_CONNECTIONS_CLOSED, &ConnectionManager::onConnectionsClosed, this);
}

void ConnectionManager::unbindEvents() {
    bindings.unbindAll();
}

std::shared_ptr<Connection> ConnectionManager::getConnection(uint16_t connectionId) {
    return registry->get(connectionId);
}

int ConnectionManager::getConnectionCount() {
    return static_cast<int>(registry->size());
}

wxString ConnectionManager::getConnectionIpAsString(uint16_t connectionId) {
    std::shared_ptr<Connection> connection = registry->get(connectionId);
    return connection ? connection->getConnectionIpAsString() : wxString();
}

wxString ConnectionManager::getSslPeerInfoString(uint16_t connectionId) {
    std::shared_ptr<Connection> connection = registry->get(connectionId);
    return connection ? connection->getSslPeerInfoString() : wxString();
}

bool ConnectionManager::isHubHidden(const wxString& host, uint32_t port, bool byName) {
    return registry->isHubHidden(host, port, byName);
}

void ConnectionManager::refreshThreadRoutine() {
    // Read once, so a changed setting takes effect only for a new manager.
    long period = readSetting(application, config::kAutoRefreshLookupPeriod);
    if (period > LONGEST_REFRESH_PERIOD_S)
        period = LONGEST_REFRESH_PERIOD_S;
    // The lock is held except while waiting, which is what the destructor's lock-then-notify
    // handshake relies on.
    std::unique_lock<std::mutex> lock(wakeMutex);
    for (;;) {
        const auto stop = [this] { return shuttingDown.load(); };
        // No period: no ticks at all, rather than ticks without a pause.
        if (period > 0) {
            wakeCondition.wait_for(lock, std::chrono::seconds(period), stop);
        } else {
            wakeCondition.wait(lock, stop);
        }
        // wait_for also returns on timeout, with the flag still false; only that case posts a
        // tick.
        if (shuttingDown)
            return;
        // One tick per expired period; onAutoRefresh turns it into EVT_REFRESH.
        postMessage(EVT_AUTO_REFRESH);
    }
}

void ConnectionManager::onHubFound(wxThreadEvent& event) {
    LookupStateChangePayload report;
    if (!readPayload(event, &report))
        return;
    // Ours from here on; deleted unless a connection takes it over.
    std::unique_ptr<Transport> transport = report.transport.take();
    if (!transport)
        return;
    // Only NoThreads keeps the transport alive, by moving it into the waiting list. On Dropped it
    // is deleted when this handler returns; on Connected the new Connection owns it.
    if (connectHub(report.name, transport) == HubOutcome::NoThreads)
        waitForThreads(report.name, std::move(transport));
}

ConnectionManager::HubOutcome ConnectionManager::connectHub(const wxString& name,
                                                            std::unique_ptr<Transport>& transport) {
    // Also reached from the retry callback, so shut-down and the client id are checked again at
    // every try.
    if (shuttingDown)
        return HubOutcome::Dropped;
    if (!application || readSetting(application, config::kClientId).empty())
        return HubOutcome::Dropped;
    const wxString host = transport->getHost();
    const uint32_t port = transport->getPort();
    // Example: a capacity of 100 keeps min(64, 50) = 50 threads free; a capacity of 200 keeps 64.
    const size_t keepFree = std::min(kThreadsForTheRest, threads->capacity() / 2);
    bool noRoom = false;
    const std::shared_ptr<Connection> made =
        registry->add(name, host, port, [&](uint16_t id) -> std::shared_ptr<Connection> {
            std::shared_ptr<ThreadBudget> share = threads->share(Connection::kThreads, keepFree);
            if (!share) {
                // The transport is moved only on success, so on this path it stays with the caller
                // for waiting.
                noRoom = true;
                return nullptr;
            }
            return std::make_shared<Connection>(std::move(transport), application, id,
                                                clientDriverRef, registry.get(), std::move(share));
        });
    // Checked before made, because a refused share also makes add return null.
    if (noRoom)
        return HubOutcome::NoThreads;
    return made ? HubOutcome::Connected : HubOutcome::Dropped;
}

void ConnectionManager::waitForThreads(const wxString& name, std::unique_ptr<Transport> transport) {
    // Read before the transport moves into the waiting list.
    const wxString host = transport->getHost();
    const uint32_t port = transport->getPort();
    // Once when the hub starts to wait, not at every try.
    if (waitingHubs->add(name, std::move(transport)) != HubsWaitingForThreads::Added::Waits)
        return;
    const HubLineSource from{0, hubLineName(wxString(), host, port), hubLineAddress(host, port)};
    logHubLine(HubLineKind::ConnectionError, from, wxLOG_Warning,
               wxString::Format("Cannot start the threads of a connection to hub %s: %zu of the "
                                "client's %zu threads are taken; it waits and is tried again "
                                "every %ld ms",
                                from.hub, threads->used(), threads->capacity(),
                                readSetting(application, config::kThreadWaitRetryMs)));
}

void ConnectionManager::onRemoveKnownHub(wxThreadEvent& event) {
    closeConnectionsTo(event);
}

void ConnectionManager::onHideHub(wxThreadEvent& event) {
    closeConnectionsTo(event);
}

void ConnectionManager::closeConnectionsTo(wxThreadEvent& event) {
    // The finders and the hidden-hub list handle their own part.
    event.Skip();
    HostPortPayload hub;
    // A negative port cannot name a hub, so nothing is closed.
    if (!readPayload(event, &hub) || hub.port < 0)
        return;
    // Dropping the waiting entry too keeps a retry from connecting a removed or hidden hub later.
    waitingHubs->forget(hub.host, static_cast<uint32_t>(hub.port));
    // One match is enough: add refuses a second connection with the same host and port.
    const int id = registry->findByHostPort(hub.host, static_cast<uint32_t>(hub.port));
    if (id >= 0)
        postMessageInt(EVT_CLOSE_CONNECTION, id);
}

void ConnectionManager::onConnectionChanged(wxThreadEvent& event) {
    // The others work on the event's own copy of the record.
    event.Skip();
    ConnectionEvent change;
    if (!readPayload(event, &change) || change.state != ConnectionPhase::Ended)
        return;
    // Deleted here (after the registry's lock is released), unless another
    // thread still holds it for a moment; its teardown has finished.
    std::shared_ptr<Connection> ended = registry->remove(change.connectionId);
}

void ConnectionManager::onAutoRefresh(wxThreadEvent&) {
    // Ticks that arrive after shut-down began are discarded.
    if (!shuttingDown)
        postMessage(EVT_REFRESH);
}

void ConnectionManager::onClientIdChanged(wxThreadEvent&) {
    closeAllConnections();
}

void ConnectionManager::closeAllConnections() {
    // An id of -1 asks for every connection to close.
    postMessageInt(EVT_CLOSE_CONNECTION, -1);
}

void ConnectionManager::onShutdown(wxThreadEvent&) {
    // Repeat requests are ignored once the shut-down thread exists or shutting down has begun.
    if (shutdownThread.joinable() || shuttingDown)
        return;
    if (!shutdownThread.startOrLog("hub-shutdown", "shut-down",
                                   [this] { shutdownThreadRoutine(); })) {
        // The chain must go on; what has not ended is left at deletion.
        shuttingDown = true;
        closeAllConnections();
        postMessage(EVT_CONNECTIONS_CLOSED);
    }
}

void ConnectionManager::shutdownThreadRoutine() {
    // Same flag-then-lock handshake as the destructor, so the refresh thread stops at once.
    shuttingDown = true;
    { std::lock_guard<std::mutex> lock(wakeMutex); }
    wakeCondition.notify_all();
    // The finders are stopped before connections are closed, so no new hub is reported meanwhile.
    postMessage(EVT_LOOKUP_STATE_CONTROL, LookupStateControlEvent("", LOOKUP_STOP));
    closeAllConnections();
    const long waitMs = readSetting(application, config::kShutdownWaitMs);
    // A negative setting waits 0 ms. The wait also ends early when the destructor calls
    // stopWaiting.
    if (!registry->waitUntilEmpty(std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs))) {
        wxLogWarning("Hub connections still open %ld ms after the shut-down began", waitMs);
    }
    // Posted whether or not the wait succeeded; connections still open are handled by the
    // destructor.
    postMessage(EVT_CONNECTIONS_CLOSED);
}

void ConnectionManager::onConnectionsClosed(wxThreadEvent&) {
    // After this no further hub event reaches the manager, so the finders can be deleted without a
    // handler running into them.
    unbindEvents();
    waitingHubs->clear();
    deleteLookupServices();
    postMessage(EVT_CONNECTION_MANAGER_STOPPED);
}

void ConnectionManager::deleteLookupServices() {
    // Makes a second call harmless, for example one from the handler and one from the destructor.
    if (!lookupServices)
        return;
    // Unbinding before reset keeps events from being delivered into a finder that is being
    // destroyed.
    lookupServices->unbindEvents();
    lookupServices.reset();
}
