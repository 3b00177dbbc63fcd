#pragma once
// Hands early isochronous acknowledgements to the client driver once their
// short delay has passed: one thread per connection that uses them, however
// many requests are answered. The driver slot is read at each hand-over, so
// a driver made or removed meanwhile is seen.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "core/HubLineSource.h"
#include "core/JoinableThread.h"
#include "core/ProtocolMsgPtr.h"
#include "core/ThreadBudget.h"

class ClientDriver;

class IsoAckTimer {
public:
    static constexpr std::chrono::milliseconds kDelay{5};

    // threads: the connection's share of the thread budget (null: the
    // process's); from: its hub, named by the line when the thread cannot
    // start.
    IsoAckTimer(std::atomic<ClientDriver*>* clientDriverRef, uint16_t connectionId,
                std::chrono::milliseconds delay = kDelay,
                const std::shared_ptr<ThreadBudget>& threads = nullptr,
                const HubLineSource& from = HubLineSource{});
    // Stops and joins the thread; acknowledgements still waiting go with it.
    ~IsoAckTimer();
    IsoAckTimer(const IsoAckTimer&) = delete;
    IsoAckTimer& operator=(const IsoAckTimer&) = delete;

    // The driver gets the acknowledgement after the delay (it is dropped when
    // there is no driver then). Any thread.
    void schedule(ProtocolMsgPtr ack);

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        ProtocolMsgPtr ack;
    };

    void threadRoutine();

    std::atomic<ClientDriver*>* const clientDriverRef;
    const uint16_t connectionId;
    const std::chrono::milliseconds delay;

    std::mutex mutex;  // guards the three below and each hand-over
    std::condition_variable changed;
    std::deque<Pending> pending;
    bool stopRequested = false;
    JoinableThread thread;
    bool running = false;
};
