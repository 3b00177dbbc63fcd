#include "usb/DriverTxQueue.h"

#include <utility>

void DriverTxQueue::driverTxPut(ProtocolMsgPtr msg, uint16_t connectionId) {
    if (!msg)
        return;
    DriverTxEntry entry;
    entry.kind = DriverTxEntry::Kind::HubMessage;
    entry.msg = std::move(msg);
    entry.connectionId = connectionId;
    put(std::move(entry));
}

void DriverTxQueue::putNotice(DriverTxEntry::Kind kind, uint16_t connectionId) {
    DriverTxEntry entry;
    entry.kind = kind;
    entry.connectionId = connectionId;
    put(std::move(entry));
}

void DriverTxQueue::put(DriverTxEntry entry) {
    bool claimed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
        claimed = claimed_;
    }
    // While work is under way, the transmit thread goes on with the queue
    // after it, or the claim's holder wakes it on release.
    if (!claimed)
        condition_.notify_one();
}

DriverTxEntry DriverTxQueue::driverTxBlockingTake() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The previous entry is done.
    if (threadClaimed_) {
        threadClaimed_ = false;
        claimed_ = false;
    }
    condition_.wait(lock, [this] { return !entries_.empty() && !claimed_; });
    DriverTxEntry entry = std::move(entries_.front());
    entries_.pop_front();
    claimed_ = true;
    threadClaimed_ = true;
    return entry;
}

bool DriverTxQueue::claimIdle() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (claimed_ || !entries_.empty())
        return false;
    claimed_ = true;
    return true;
}

void DriverTxQueue::releaseClaim() {
    bool queued;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        claimed_ = false;
        queued = !entries_.empty();
    }
    // The transmit thread waits only for queued entries.
    if (queued)
        condition_.notify_one();
}
