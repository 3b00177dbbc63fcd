/*
 * Holds posted messages in a list in posting order, with a map from each record's item to its
 * latest queued entry so that push can drop an older record of the same item and state. The
 * counts, byte charges and reservations share one mutex. Producers block on the room condition in
 * waitForRoom until pop, releaseReserved or wakeWaiters signal it. The busy flag links push and
 * pop: only the first push after pop has found the queue empty returns true.
 */
#include "core/BusQueue.h"

#include <algorithm>

namespace {
// A waiting producer looks at its stop condition at least this often, so a
// condition that changes without a wake-up still ends the wait.
constexpr auto kStopCheck = std::chrono::milliseconds(200);
}  // namespace

// The low-water marks sit at three quarters: capacity 1000 gives 750. With integer division, a
// capacity below 4 gives a mark equal to the capacity.
BusQueue::BusQueue(size_t capacity, size_t byteCapacity)
    : capacity_(capacity),
      byteCapacity_(byteCapacity),
      lowWater_(capacity - capacity / 4),
      byteLowWater_(byteCapacity - byteCapacity / 4) {}

bool BusQueue::full() const {
    // Reserved room counts as taken, so producers that have reserved hold others back before they
    // post.
    return size_ >= capacity_ || bytes_ + reserved_ >= byteCapacity_;
}

bool BusQueue::roomAgain() const {
    return size_ <= lowWater_ && bytes_ + reserved_ <= byteLowWater_;
}

bool BusQueue::fits(size_t bytes) const {
    const size_t taken = bytes_ + reserved_;
    // An empty queue takes any size, even one above byteCapacity, so a large message cannot wait
    // for ever. The subtraction cannot overflow: capacity 100, taken 60 and bytes 50 give 50 <=
    // 40, which is false.
    return taken == 0 || (taken <= byteCapacity_ && bytes <= byteCapacity_ - taken);
}

bool BusQueue::push(std::unique_ptr<wxThreadEvent> message, const std::optional<BusRecordKey>& key,
                    size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (key) {
        auto latest = latest_.find(itemOf(*key));
        if (latest != latest_.end()) {
            const Position older = latest->second;
            // Only the latest entry is compared. When the states differ, the older entry stays
            // queued but stops being latest, so a later record can coalesce only with this new
            // one.
            if (older->key->state == key->state) {
                bytes_ -= older->bytes;
                entries_.erase(older);
                --size_;
                ++coalesced_;
            }
            latest_.erase(latest);
        }
    }
    entries_.push_back(Entry{std::move(message), key, bytes});
    ++size_;
    bytes_ += bytes;
    if (key)
        latest_.emplace(itemOf(*key), std::prev(entries_.end()));
    if (size_ > peak_)
        peak_ = size_;
    if (bytes_ > peakBytes_)
        peakBytes_ = bytes_;
    const bool wasIdle = !busy_;
    busy_ = true;
    return wasIdle;
}

std::unique_ptr<wxThreadEvent> BusQueue::pop() {
    std::unique_ptr<wxThreadEvent> message;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (entries_.empty()) {
            busy_ = false;
            return nullptr;
        }
        Entry& front = entries_.front();
        if (front.key) {
            auto latest = latest_.find(itemOf(*front.key));
            // Only a map entry that points at the front is removed; a newer record of the same
            // item further back stays latest.
            if (latest != latest_.end() && latest->second == entries_.begin())
                latest_.erase(latest);
        }
        message = std::move(front.message);
        bytes_ -= front.bytes;
        entries_.pop_front();
        --size_;
        // Producers go on once a good part of the queue is free, not at
        // every message: each wake-up costs both threads a switch.
        wake = waiters_ > 0 && roomAgain();
    }
    if (wake)
        room_.notify_all();
    return message;
}

bool BusQueue::waitForRoom(const std::function<bool()>& stop) {
    return waitForRoom(stop, 0);
}

bool BusQueue::waitForRoom(const std::function<bool()>& stop, size_t reserve) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool waited = false;
    if ((full() || !fits(reserve)) && !stop()) {
        waited = true;
        ++waiters_;
        // A waiter goes on only at the low-water mark, not as soon as the queue is below full. The
        // timeout makes stop() be read again even without a notify.
        while (!(roomAgain() && fits(reserve)) && !stop())
            room_.wait_for(lock, kStopCheck);
        --waiters_;
    }
    // The room is reserved even when stop() ended the wait, so the caller's releaseReserved always
    // has something to take back.
    reserved_ += reserve;
    return waited;
}

void BusQueue::releaseReserved(size_t reserve) {
    if (reserve == 0)
        return;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clamped, so releasing more than is reserved leaves zero instead of wrapping the unsigned
        // count.
        reserved_ -= std::min(reserve, reserved_);
        // Every waiter is woken, not only at the low-water mark, since freed reservation alone can
        // make fits succeed.
        wake = waiters_ > 0;
    }
    if (wake)
        room_.notify_all();
}

void BusQueue::wakeWaiters() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    room_.notify_all();
}

size_t BusQueue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

size_t BusQueue::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

size_t BusQueue::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiters_;
}

size_t BusQueue::coalesced() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return coalesced_;
}

size_t BusQueue::peak() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

size_t BusQueue::peakBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakBytes_;
}
