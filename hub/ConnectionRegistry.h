#pragma once
// The connections of the process by their 16-bit connection id, the hub
// identities they have claimed, and the hidden-hub question. Shared between
// the main thread (which adds and removes connections), the client driver's
// threads (which look connections up) and the connections' own threads
// (which claim their hub's identity and ask whether a hub is hidden).
//
// Look-ups hand out shared ownership: a connection found here stays whole
// while the finder uses it, even if the main thread removes it meanwhile.

#include <wx/string.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class Connection;
class HiddenHubCheck;

class ConnectionRegistry {
public:
    // hiddenHubs may be null: then no hub is hidden.
    explicit ConnectionRegistry(std::unique_ptr<HiddenHubCheck> hiddenHubs);
    ~ConnectionRegistry();
    ConnectionRegistry(const ConnectionRegistry&) = delete;
    ConnectionRegistry& operator=(const ConnectionRegistry&) = delete;

    using MakeConnection = std::function<std::shared_ptr<Connection>(uint16_t id)>;
    // Adds the connection make() returns for a free id, unless a connection
    // to that hub exists already (by its address text "host:port", or by
    // host, ignoring case, and port) or every id is in use; then make is
    // not called and the result is null. A make that returns null adds
    // nothing. Main thread.
    std::shared_ptr<Connection> add(const wxString& addressText, const wxString& host,
                                    uint32_t port, const MakeConnection& make);
    // Null when there is no such connection.
    std::shared_ptr<Connection> get(uint16_t id);
    // Takes the connection out (and drops its claim); null when it is not here.
    std::shared_ptr<Connection> remove(uint16_t id);
    size_t size();
    // The id of the first connection to host and port, or -1.
    int findByHostPort(const wxString& host, uint32_t port);
    // Waits until no connection is left, the bound has passed or
    // stopWaiting is called; true when none is left.
    bool waitUntilEmpty(std::chrono::milliseconds bound);
    void stopWaiting();

    // Whether another connection has claimed this hub identity. When none
    // has, the identity is claimed for connectionId in the same step, so of
    // two connections that log in to one hub at once exactly one wins. An
    // empty identity is never a duplicate and claims nothing. Any thread.
    bool isDuplicate(const wxString& serverSerial, uint16_t connectionId);
    // Asks the hidden-hub list; takes no lock here. Any thread.
    bool isHubHidden(const wxString& host, uint32_t port, bool byName);

    // The first id from `start` on, in 16-bit steps that wrap, that is not 0
    // and not in use; false when every id is in use.
    static bool pickFreeId(uint16_t start, const std::function<bool(uint16_t)>& inUse,
                           uint16_t* id);

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint16_t, std::shared_ptr<Connection>> connections;
    std::map<uint16_t, wxString> claimedSerials;
    uint16_t nextConnectionId = 1;
    bool waitStopped = false;
    const std::unique_ptr<HiddenHubCheck> hiddenHubs;
};
