#pragma once
// One acknowledgement waiter: a use or stop-using command keeps its "OK"
// until a device or group record shows the item in the state it asked for.
// The main thread registers the waiter and releases it when such a record
// comes; the channel thread of the request waits on it with one absolute
// deadline. `done` is looked at after every wake-up, the last one at the
// deadline included, so a release that lands at the time-out still counts.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class DeviceEvent;
class GroupEvent;

class ListenFor {
public:
    enum Kind {
        LISTEN_USE_DEVICE = 0,         // the device in use by this client
        LISTEN_STOP_USING_DEVICE = 1,  // the device in any state but in use
        LISTEN_USE_GROUP = 2,          // the group in use by this client
        LISTEN_STOP_USING_GROUP = 3,   // the group in any state but in use
    };
    enum class Outcome { Released, TimedOut, Abandoned, Failed };

    // `address` is the device address, or the group number for the group kinds.
    ListenFor(uint32_t address, uint16_t connectionId, Kind kind);
    ListenFor(const ListenFor&) = delete;
    ListenFor& operator=(const ListenFor&) = delete;

    // Whether a record shows what the waiter waits for.
    bool isReleasedBy(const DeviceEvent& record) const;
    bool isReleasedBy(const GroupEvent& record) const;

    void release();
    // The server stops: the wait ends at once.
    void abandon();
    // The item's hub connection has ended: no record can come any more, so
    // the wait ends at once (unless a record released it first).
    void fail();
    // Waits until released or abandoned, at most `timeout` in all.
    Outcome wait(std::chrono::milliseconds timeout);

    const uint32_t address;
    const uint16_t connectionId;
    const Kind kind;

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;       // guarded by mutex_
    bool abandoned_ = false;  // guarded by mutex_
    bool failed_ = false;     // guarded by mutex_
};
