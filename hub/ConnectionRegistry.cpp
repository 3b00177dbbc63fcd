/*
 * Keeps connections in an ordered map under one mutex. A condition variable is signalled on each
 * removal and on stopWaiting, so waitUntilEmpty can block the shut-down thread. add rejects
 * duplicates and picks ids wrapping from nextConnectionId. isDuplicate records each connection's
 * claimed serial until remove drops it.
 */
#include "hub/ConnectionRegistry.h"

#include "core/records/OwnedText.h"
#include "hub/Connection.h"
#include "hub/HiddenHubCheck.h"

ConnectionRegistry::ConnectionRegistry(std::unique_ptr<HiddenHubCheck> hiddenHubs)
    : hiddenHubs(std::move(hiddenHubs)) {}

ConnectionRegistry::~ConnectionRegistry() = default;

bool ConnectionRegistry::pickFreeId(uint16_t start, const std::function<bool(uint16_t)>& inUse,
                                    uint16_t* id) {
    uint16_t candidate = start;
    // The loop runs 65536 times, covering every 16-bit value once; candidate wraps from 65535 to
    // 0, and 0 is skipped. Example: with start 65535 and 65535 in use, the result is 1.
    for (uint32_t tries = 0; tries <= UINT16_MAX; ++tries, ++candidate) {
        if (candidate != 0 && !inUse(candidate)) {
            *id = candidate;
            return true;
        }
    }
    return false;
}

std::shared_ptr<Connection> ConnectionRegistry::add(const wxString& addressText,
                                                    const wxString& host, uint32_t port,
                                                    const MakeConnection& make) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& entry : connections) {
        if (entry.second->hostPortTextMatches(addressText) ||
            entry.second->hostPortMatches(host, port)) {
            return nullptr;
        }
    }
    uint16_t id = 0;
    if (!pickFreeId(
            nextConnectionId, [this](uint16_t c) { return connections.count(c) != 0; }, &id)) {
        return nullptr;
    }
    // make runs under the lock, so two adds can neither pick the same id nor both pass the
    // duplicate check.
    std::shared_ptr<Connection> connection = make(id);
    if (!connection)
        return nullptr;
    connections[id] = connection;
    // Advanced only on success. After id 65535 it wraps to 0, which pickFreeId skips.
    nextConnectionId = static_cast<uint16_t>(id + 1);
    return connection;
}

std::shared_ptr<Connection> ConnectionRegistry::get(uint16_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = connections.find(id);
    return it == connections.end() ? nullptr : it->second;
}

std::shared_ptr<Connection> ConnectionRegistry::remove(uint16_t id) {
    std::shared_ptr<Connection> removed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = connections.find(id);
        if (it == connections.end())
            return nullptr;
        removed = std::move(it->second);
        connections.erase(it);
        // Dropping the claim lets a later connection to the same hub pass isDuplicate.
        claimedSerials.erase(id);
    }
    // Notified after unlocking, so a woken waiter does not block at once on the mutex.
    changed.notify_all();
    return removed;
}

size_t ConnectionRegistry::size() {
    std::lock_guard<std::mutex> lock(mutex);
    return connections.size();
}

int ConnectionRegistry::findByHostPort(const wxString& host, uint32_t port) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& entry : connections) {
        if (entry.second->hostPortMatches(host, port))
            return entry.first;
    }
    return -1;
}

bool ConnectionRegistry::waitUntilEmpty(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex);
    // waitStopped is never reset, so after stopWaiting every later wait returns at once.
    changed.wait_for(lock, bound, [this] { return connections.empty() || waitStopped; });
    return connections.empty();
}

void ConnectionRegistry::stopWaiting() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        waitStopped = true;
    }
    changed.notify_all();
}

bool ConnectionRegistry::isDuplicate(const wxString& serverSerial, uint16_t connectionId) {
    if (serverSerial.empty())
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& claim : claimedSerials) {
        if (claim.first != connectionId && claim.second == serverSerial)
            return true;
    }
    // A second claim by the same connection replaces its earlier serial.
    claimedSerials[connectionId] = ownedText(serverSerial);
    return false;
}

bool ConnectionRegistry::isHubHidden(const wxString& host, uint32_t port, bool byName) {
    return hiddenHubs && hiddenHubs->isHubHidden(host, port, byName);
}
