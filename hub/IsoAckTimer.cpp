/*
 * One thread per instance delays early isochronous acknowledgements. schedule queues each with its
 * due time under the mutex and wakes the thread, which waits for the front entry to come due, pops
 * it and hands it to whatever driver the atomic slot holds then. Every entry gets now plus the
 * same fixed delay on a steady clock, so entries come due in queue order.
 */
#include "hub/IsoAckTimer.h"

#include <utility>

#include "core/ClientDriver.h"
#include "hub/ConnectionThreadSlots.h"
#include "hub/ProtocolMsg.h"
#include "hub/StartConnectionThread.h"

IsoAckTimer::IsoAckTimer(std::atomic<ClientDriver*>* clientDriverRef, uint16_t connectionId,
                         std::chrono::milliseconds delay,
                         const std::shared_ptr<ThreadBudget>& threads, const HubLineSource& from)
    : clientDriverRef(clientDriverRef), connectionId(connectionId), delay(delay) {
    const ConnectionThreadName& named = connectionThreadName(ConnectionThread::IsoAck);
    // running records whether the thread started; while it is false, schedule drops every
    // acknowledgement.
    running = startConnectionThread(
        thread, named.name, named.what, [this] { threadRoutine(); }, threads, from);
}

IsoAckTimer::~IsoAckTimer() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    changed.notify_all();
    thread.join();
}

void IsoAckTimer::schedule(ProtocolMsgPtr ack) {
    std::lock_guard<std::mutex> lock(mutex);
    // Without the thread the hub's own acknowledgement answers the request:
    // this one is dropped.
    if (running && !stopRequested) {
        pending.push_back(Pending{Clock::now() + delay, std::move(ack)});
        changed.notify_all();
    }
}

void IsoAckTimer::threadRoutine() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopRequested) {
        if (pending.empty()) {
            changed.wait(lock);
            continue;
        }
        const Clock::time_point due = pending.front().due;
        if (Clock::now() < due) {
            changed.wait_until(lock, due);
            continue;
        }
        ProtocolMsgPtr ack = std::move(pending.front().ack);
        // The hand-over below runs with the mutex held, so the destructor's stop waits until a
        // hand-over in progress has finished.
        pending.pop_front();
        // Without a driver now the acknowledgement is dropped here.
        if (ClientDriver* driver = clientDriverRef ? clientDriverRef->load() : nullptr)
            driver->driverTxPut(std::move(ack), connectionId);
    }
}
