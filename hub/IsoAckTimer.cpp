#include "hub/IsoAckTimer.h"

#include "core/ClientDriver.h"
#include "hub/ProtocolMsg.h"

IsoAckTimer::IsoAckTimer(std::atomic<ClientDriver*>* clientDriverRef, uint16_t connectionId,
                         std::chrono::milliseconds delay)
    : clientDriverRef(clientDriverRef), connectionId(connectionId), delay(delay) {
    running =
        thread.startOrLog("hub-isoack", "isochronous acknowledgement", [this] { threadRoutine(); });
}

IsoAckTimer::~IsoAckTimer() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    changed.notify_all();
    thread.join();
    for (const Pending& p : pending)
        freeProtocolMsg(p.ack);
}

void IsoAckTimer::schedule(ProtocolMsg* ack) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (running && !stopRequested) {
            pending.push_back(Pending{Clock::now() + delay, ack});
            changed.notify_all();
            return;
        }
    }
    // Without the thread the hub's own acknowledgement answers the request.
    freeProtocolMsg(ack);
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
        ProtocolMsg* ack = pending.front().ack;
        pending.pop_front();
        ClientDriver* driver = clientDriverRef ? clientDriverRef->load() : nullptr;
        if (driver) {
            driver->driverTxPut(ack, connectionId);
        } else {
            freeProtocolMsg(ack);
        }
    }
}
