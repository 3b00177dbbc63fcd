#pragma once
// Hubs whose connection found no room in the thread budget
// (core/ThreadBudget.h): each waits here with its finder's report, and all
// are tried again, oldest first, every retry delay until they are gone. A
// hub reported again while it waits keeps its place. The connection
// manager decides what a try does (hub/ConnectionManager.h).
//
// Bounded: multicast DNS lets anyone on the network appear as any number of
// hubs. A report that finds kMostHubs waiting is dropped; its finder reports
// the hub again at the next refresh.
//
// Main thread.

#include <wx/string.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "core/CallbackTimer.h"

class Transport;

class HubsWaitingForThreads {
public:
    static constexpr std::size_t kMostHubs = 1024;

    // One try for a waiting hub: true when it is gone from the list
    // (connected, or no longer wanted); false when it waits on, with its
    // transport left in place. A try that fails ends the round: every hub
    // waits for the same room.
    using Try = std::function<bool(const wxString& name, std::unique_ptr<Transport>& transport)>;

    HubsWaitingForThreads(std::chrono::milliseconds retryDelay, Try tryHub);
    ~HubsWaitingForThreads();
    HubsWaitingForThreads(const HubsWaitingForThreads&) = delete;
    HubsWaitingForThreads& operator=(const HubsWaitingForThreads&) = delete;

    enum class Added { Waits, WaitedAlready, Dropped };
    // The hub (its finder's address text and transport) waits from now on,
    // or already did (its new transport replaces the old one), or was
    // dropped because the list is full.
    Added add(const wxString& name, std::unique_ptr<Transport> transport);
    // Hubs at this host (ignoring case) and port wait no more.
    void forget(const wxString& host, uint32_t port);
    // No hub waits any more; the timer stops.
    void clear();
    std::size_t size() const { return hubs_.size(); }

    // One round of tries, as the timer runs it.
    void retry();

private:
    struct Waiting {
        wxString name;
        std::unique_ptr<Transport> transport;
    };

    const std::chrono::milliseconds retryDelay_;
    const Try try_;
    std::deque<Waiting> hubs_;
    CallbackTimer timer_;
};
