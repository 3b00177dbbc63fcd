#pragma once
// The client driver's down-going queue: hub messages for the driver (bind
// and unbind acknowledgements, transfer replies) and the driver's own
// notices (a hub connection began or ended, stop), worked off in arrival
// order by the driver's one transmit thread. Putting never blocks beyond the
// queue's mutex; the queue owns what it holds.
//
// A thread that has work with nothing queued ahead of it may do it itself
// instead (claimIdle ... releaseClaim): while it holds the claim the
// transmit thread takes nothing, so work is still done one piece at a time,
// in order.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "hub/ProtocolMsg.h"

struct DriverTxEntry {
    enum class Kind {
        HubMessage,       // msg from the connection connectionId
        ConnectionBegun,  // connectionId belongs to a new connection
        ConnectionEnded,  // the connection connectionId has ended
        Stop,             // the end marker: the transmit thread ends here
    };
    Kind kind = Kind::Stop;
    ProtocolMsgPtr msg;
    uint16_t connectionId = 0;
};

class DriverTxQueue {
public:
    // Queues msg; a null msg is ignored. Any thread.
    void driverTxPut(ProtocolMsgPtr msg, uint16_t connectionId);
    // Queues one of the driver's own notices. Any thread.
    void putNotice(DriverTxEntry::Kind kind, uint16_t connectionId);
    // The head entry, waiting while the queue is empty or claimed; the
    // transmit thread holds the claim until its next take. The transmit
    // thread only.
    DriverTxEntry driverTxBlockingTake();

    // True when nothing is queued and nobody works: the caller then holds
    // the claim and must releaseClaim. Any thread.
    bool claimIdle();
    void releaseClaim();

private:
    void put(DriverTxEntry entry);

    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<DriverTxEntry> entries_;
    bool claimed_ = false;        // someone works on an entry
    bool threadClaimed_ = false;  // ... and it is the transmit thread
};
