/*
 * A one-shot gate that a channel thread waits on while the main thread's record handlers decide
 * whether a hub record shows the awaited state. Three flags under one mutex end the wait, and wait
 * reports them in fixed order: Released, then Abandoned, then Failed, with TimedOut only when none
 * is set.
 */
#include "control/ListenFor.h"

#include "core/ConnectionState.h"
#include "core/records/RecordStates.h"

ListenFor::ListenFor(uint32_t address, uint16_t connectionId, Kind kind)
    : address(address), connectionId(connectionId), kind(kind) {}

bool ListenFor::isReleasedBy(const DeviceEvent& record) const {
    if (record.address != address || record.connectionId != connectionId)
        return false;
    // InUse releases a use wait only when this client holds the item, so another client's use does
    // not count; any other state releases a stop-using wait.
    if (record.state == ItemState::InUse)
        return kind == LISTEN_USE_DEVICE && isHeldByThisClient(record);
    return kind == LISTEN_STOP_USING_DEVICE;
}

bool ListenFor::isReleasedBy(const GroupEvent& record) const {
    if (uint32_t(record.group) != address || record.connectionId != connectionId)
        return false;
    if (record.state == ItemState::InUse)
        return kind == LISTEN_USE_GROUP && isHeldByThisClient(record);
    return kind == LISTEN_STOP_USING_GROUP;
}

void ListenFor::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    condition_.notify_all();
}

void ListenFor::abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    condition_.notify_all();
}

void ListenFor::fail() {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    condition_.notify_all();
}

ListenFor::Outcome ListenFor::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked again after each wake-up, and a flag set before the wait starts
    // makes it return at once.
    condition_.wait_until(lock, deadline, [this] { return done_ || abandoned_ || failed_; });
    if (done_)
        return Outcome::Released;
    if (abandoned_)
        return Outcome::Abandoned;
    return failed_ ? Outcome::Failed : Outcome::TimedOut;
}
