/*
 * Keeps a bounded queue of hubs waiting for thread room and retries them from a timer. The timer
 * runs only while the queue holds hubs: add starts it, and forget, clear or a round that empties
 * the queue stops it.
 */
#include "hub/HubsWaitingForThreads.h"

#include <algorithm>
#include <utility>

#include "hub/Transport.h"

HubsWaitingForThreads::HubsWaitingForThreads(std::chrono::milliseconds retryDelay, Try tryHub)
    : retryDelay_(std::max(retryDelay, std::chrono::milliseconds(1))),
      try_(std::move(tryHub)),
      timer_([this] { retry(); }) {}

HubsWaitingForThreads::~HubsWaitingForThreads() {
    timer_.Stop();
}

HubsWaitingForThreads::Added HubsWaitingForThreads::add(const wxString& name,
                                                        std::unique_ptr<Transport> transport) {
    for (Waiting& hub : hubs_) {
        // The same name keeps its place in line; only the transport is replaced.
        if (hub.name == name) {
            hub.transport = std::move(transport);
            return Added::WaitedAlready;
        }
    }
    if (hubs_.size() >= kMostHubs)
        return Added::Dropped;
    hubs_.push_back(Waiting{name, std::move(transport)});
    if (!timer_.IsRunning())
        timer_.Start(static_cast<int>(std::min<long long>(retryDelay_.count(), INT32_MAX)));
    return Added::Waits;
}

void HubsWaitingForThreads::forget(const wxString& host, uint32_t port) {
    hubs_.erase(std::remove_if(hubs_.begin(), hubs_.end(),
                               [&](const Waiting& hub) {
                                   return hub.transport->getPort() == port &&
                                          hub.transport->getHost().IsSameAs(host, false);
                               }),
                hubs_.end());
    if (hubs_.empty())
        timer_.Stop();
}

void HubsWaitingForThreads::clear() {
    hubs_.clear();
    timer_.Stop();
}

void HubsWaitingForThreads::retry() {
    while (!hubs_.empty()) {
        // Out of the list while it is tried: a try may report hubs anew.
        Waiting hub = std::move(hubs_.front());
        hubs_.pop_front();
        if (try_(hub.name, hub.transport))
            continue;
        // A failed try puts the hub back at the front and ends the round. With A, B, C waiting, if
        // A connects and B fails, B and C are left for the next round.
        hubs_.push_front(std::move(hub));
        break;
    }
    if (hubs_.empty())
        timer_.Stop();
}
