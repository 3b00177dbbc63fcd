#pragma once
// Owns every hub connection of the process. It makes the hub finders and
// the hidden-hub list, turns each hub a finder reports (EVT_HUB_FOUND) into
// a Connection unless that hub is connected already, gives each connection
// its own id, deletes a connection once it has reported its end, closes
// connections on request, drives the finders' periodic refresh, and runs
// the ordered shut-down of the hub side:
//   EVT_SHUTDOWN_CONNECTION_MANAGER -> finders stopped, every connection
//   closed, a bounded wait for them to end -> EVT_CONNECTIONS_CLOSED ->
//   finders unbound and deleted -> EVT_CONNECTION_MANAGER_STOPPED.
// No hub is connected while "/Settings/ClientId" is empty.
//
// Each connection takes a share of the thread budget, room for all its
// threads, before it is made; the budget keeps room for the process's other
// threads. A hub that finds no room waits (HubsWaitingForThreads) and is
// tried again every "/Transport/ThreadWaitRetryMs"; the log says so once
// when it starts to wait, as one of the hub's connection errors
// (core/HubLineLimiter.h).

#include <wx/event.h>
#include <wx/object.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/Bus.h"
#include "core/HubConnections.h"
#include "core/JoinableThread.h"
#include "core/ThreadBudget.h"
#include "hub/HubFinders.h"

class Application;
class ClientDriver;
class Connection;
class ConnectionRegistry;
class HubsWaitingForThreads;
class Transport;

class ConnectionManager : public wxObject, public HubConnections {
public:
    // Of the thread budget, what connections leave to the process's other
    // threads (the control channel's, the client driver's, the finders',
    // the hooks'), or half the budget when that is less.
    static constexpr size_t kThreadsForTheRest = 64;

    // Binds its handlers, makes the finders and the hidden-hub list through
    // `parts`, and starts the refresh thread. Connections take their shares
    // of `threads`. Main thread.
    ConnectionManager(Application* application, std::atomic<ClientDriver*>* clientDriverRef,
                      const HubFinders::Factory& parts,
                      std::shared_ptr<ThreadBudget> threads = ThreadBudget::process());
    // The process's finders (multicast DNS, then known hubs) and its
    // hidden-hub list.
    static HubFinders::Factory standardParts();
    // Main thread. Connections that have not ended by now (only when the
    // shut-down's wait gave up on them) are left running to the process's
    // end, together with what they use; nothing is freed under them.
    ~ConnectionManager() override;
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // The connection with this id, or null. The caller shares ownership, so
    // the connection stays whole while it is used. Any thread.
    std::shared_ptr<Connection> getConnection(uint16_t connectionId);
    int getConnectionCount() override;
    wxString getConnectionIpAsString(uint16_t connectionId) override;
    wxString getSslPeerInfoString(uint16_t connectionId) override;
    // byName: the host a finder reported; else a resolved address. Any thread.
    bool isHubHidden(const wxString& host, uint32_t port, bool byName);

private:
    void bindEvents();
    void unbindEvents();
    void refreshThreadRoutine();
    void onHubFound(wxThreadEvent& event);
    enum class HubOutcome { Connected, Dropped, NoThreads };
    // Makes the hub's connection unless it is not wanted (no client id,
    // connected already, shutting down); with NoThreads the transport is
    // left for the hub to wait with.
    HubOutcome connectHub(const wxString& name, std::unique_ptr<Transport>& transport);
    void waitForThreads(const wxString& name, std::unique_ptr<Transport> transport);
    void onRemoveKnownHub(wxThreadEvent& event);
    void onHideHub(wxThreadEvent& event);
    void closeConnectionsTo(wxThreadEvent& event);
    void onConnectionChanged(wxThreadEvent& event);
    void onShutdown(wxThreadEvent& event);
    void onAutoRefresh(wxThreadEvent& event);
    void onClientIdChanged(wxThreadEvent& event);
    void onConnectionsClosed(wxThreadEvent& event);
    void shutdownThreadRoutine();
    void closeAllConnections();
    void deleteLookupServices();

    Application* const application;
    std::atomic<ClientDriver*>* const clientDriverRef;
    // Left to the process's end when connections are still in it at the end.
    std::unique_ptr<ConnectionRegistry> registry;
    std::unique_ptr<HubFinders> lookupServices;
    const std::shared_ptr<ThreadBudget> threads;
    std::unique_ptr<HubsWaitingForThreads> waitingHubs;
    std::atomic<bool> shuttingDown{false};
    // Wakes the refresh thread at shut-down.
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    JoinableThread refreshThread;
    JoinableThread shutdownThread;
    BusBindings bindings;
};
