#pragma once
// The queue of the message bus: posted messages wait here, in posting order,
// until the main thread takes them one at a time.
//
// Bounded in three ways. Records of one item (a hub connection, a group, a
// device) coalesce: a record that arrives while an older record of the same
// item and the same state still waits replaces it, and goes to the back of
// the queue, so everything that is handled is handled in posting order and
// only a record with nothing new for its item's state is dropped (the tree,
// the model and the acknowledgement waiters look at the latest record and at
// changes of state, never at a repeat). Threads that a peer can drive
// faster than the main thread handles (a hub's protocol handler and reader)
// wait for room before they go on: the hub is then read only as fast as the
// client handles what it says. And room is counted in bytes as well as in
// messages: each message is charged a small fixed amount plus what its
// payload holds (a hub's administration package, an answer, a text), so a
// few messages of megabytes hold producers back as a thousand small ones do.
//
// Posting itself never waits, whoever posts: the main thread must never wait
// for itself, and threads that the main thread waits for (the channel's
// request threads, a connect thread asking for a pass phrase) must never
// wait for the main thread. A waiting producer is released when its own stop
// condition holds (its connection ends), so the joins of a shut-down never
// wait for a queue that nobody empties.
//
// So the bounds hold back only the producers that wait. A waiting producer
// that knows what it will post reserves room for it before it posts
// (waitForRoom with a reservation): producers that look at once cannot all
// post into the same room, so forty hubs' packages of megabytes do not land
// on the bus together. One that does not reserve looks before it posts, so
// the queue may go past its bound by one message of each of them (a small
// record). The others post past the bounds: they are
// bounded by their own sources (the main thread posts in answer to what it
// handles, a channel thread holds one request of bounded size and waits for
// its answer, a log record of a hub's text is cut before it is written), and
// dropping what they post could lose a step of a shut-down or an answer
// someone waits for.
//
// Any thread, except where stated.

#include <wx/event.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include "core/BusRecordKey.h"

class BusQueue {
public:
    // capacity: messages; byteCapacity: the sum of their charges.
    BusQueue(size_t capacity, size_t byteCapacity);
    BusQueue(const BusQueue&) = delete;
    BusQueue& operator=(const BusQueue&) = delete;

    // Appends the message, charged `bytes` until it is taken; a record (key
    // given) first removes the queued record of its item when that one is
    // the item's latest and has the same state. True when the queue was
    // idle: the caller then makes the main thread come and take messages (a
    // later push returns false until pop has found the queue empty).
    bool push(std::unique_ptr<wxThreadEvent> message, const std::optional<BusRecordKey>& key,
              size_t bytes);
    // The oldest message; null when none is left, which ends the busy spell.
    // Main thread.
    std::unique_ptr<wxThreadEvent> pop();

    // When the queue holds `capacity` messages or more, or charges of
    // `byteCapacity` bytes or more, waits until a quarter of each is free
    // again, or until stop() holds. stop() is looked
    // at then, after wakeWaiters, and at least every few hundred
    // milliseconds, with the queue's lock held: it only reads flags. True
    // when it had to wait. Never the main thread.
    bool waitForRoom(const std::function<bool()>& stop);
    // As waitForRoom, and also waits while a message charged `reserve`
    // bytes would not fit beside what is queued and reserved (it always
    // fits when nothing is); then reserves that room until
    // releaseReserved(reserve), which the caller calls once it has posted
    // (or given up). The room is reserved also when stop() ended the wait.
    bool waitForRoom(const std::function<bool()>& stop, size_t reserve);
    void releaseReserved(size_t reserve);
    // Makes waiting producers look at their stop condition again now.
    void wakeWaiters();

    size_t capacity() const { return capacity_; }
    size_t byteCapacity() const { return byteCapacity_; }
    size_t size() const;
    // The charges of the messages queued now.
    size_t bytes() const;
    bool empty() const { return size() == 0; }
    // Producers waiting for room now.
    size_t waiting() const;
    // Since the queue was made: records dropped for a newer one, the largest
    // length and the largest charge reached.
    size_t coalesced() const;
    size_t peak() const;
    size_t peakBytes() const;

private:
    struct Entry {
        std::unique_ptr<wxThreadEvent> message;
        std::optional<BusRecordKey> key;
        size_t bytes;
    };
    using Position = std::list<Entry>::iterator;
    using ItemKey = std::tuple<int, uint16_t, uint32_t>;

    static ItemKey itemOf(const BusRecordKey& key) {
        return ItemKey(key.id, key.connectionId, key.item);
    }
    // With the lock held: a producer must wait; one that waits may go on;
    // a message of `bytes` fits.
    bool full() const;
    bool roomAgain() const;
    bool fits(size_t bytes) const;

    const size_t capacity_;
    const size_t byteCapacity_;
    const size_t lowWater_;      // a waiting producer goes on at this length
    const size_t byteLowWater_;  // ... and this charge
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::list<Entry> entries_;
    // The latest queued record of each item.
    std::map<ItemKey, Position> latest_;
    size_t size_ = 0;
    size_t bytes_ = 0;
    size_t reserved_ = 0;  // room reserved for messages about to be posted
    bool busy_ = false;    // a push found it idle and pop has not found it empty since
    size_t waiters_ = 0;
    size_t coalesced_ = 0;
    size_t peak_ = 0;
    size_t peakBytes_ = 0;
};
