#pragma once
// The client driver's down-going queue: hub messages for the driver (bind
// and unbind acknowledgements, transfer replies) and the driver's own
// notices (a hub connection began or ended, stop), worked off in arrival
// order by the driver's one transmit thread. Putting never blocks beyond the
// queue's mutex; the queue owns what it holds.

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
    // Takes msg over; a null msg is ignored. Any thread.
    void driverTxPut(ProtocolMsg* msg, uint16_t connectionId);
    // Queues one of the driver's own notices. Any thread.
    void putNotice(DriverTxEntry::Kind kind, uint16_t connectionId);
    // The head entry, waiting while the queue is empty. The transmit thread only.
    DriverTxEntry driverTxBlockingTake();

private:
    void put(DriverTxEntry entry);

    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<DriverTxEntry> entries_;
};
