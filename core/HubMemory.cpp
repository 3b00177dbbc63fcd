/*
 * Counts the room each pool holds in atomics, so a taker that finds room never locks: a
 * compare-and-swap loop adds a take to held_ only while fits allows it, then raises the peak.
 * Takers that find none wait on the pool's condition variable under its mutex, trying again when
 * room is given back, after wakeWaiters, and at least every 200 ms. Only one message at a time may
 * hold the completing turn, claimed through completing_ and handed back with endCompleting. The
 * message pool also trims the C library's heaps as room comes back, and trimIfDue trims what is
 * left after a flood.
 */
#include "core/HubMemory.h"

#include <malloc.h>

#include <chrono>
#include <cstdint>

#include "core/SanitizedHeap.h"

namespace hub_memory {

namespace {

using Clock = std::chrono::steady_clock;

// How long a waiting taker sleeps before it tries again and looks at its stop condition, when
// nothing wakes it.
constexpr auto kStopLook = std::chrono::milliseconds(200);
constexpr auto kTrimInterval = std::chrono::seconds(1);

// Shared by every pool that trims and by trimIfDue: the bytes given back since the last trim, and
// the steady clock's count at that trim.
std::atomic<std::size_t> freedSinceTrim{0};
std::atomic<int64_t> lastTrim{0};

// A flood's freed blocks go back to the system, at most once a second.
// Under a sanitizer its own allocator holds the heap: there the C
// library's heaps are not in use.
void trim(std::size_t atLeast) {
    if (freedSinceTrim.load() < atLeast)
        return;
    const int64_t now = Clock::now().time_since_epoch().count();
    int64_t last = lastTrim.load();
    if (now - last < std::chrono::duration_cast<Clock::duration>(kTrimInterval).count())
        return;
    // Of two threads due at the same moment, only the one whose exchange succeeds trims; the other
    // returns.
    if (!lastTrim.compare_exchange_strong(last, now))
        return;
    freedSinceTrim = 0;
#if !VNX_SANITIZED_HEAP
    malloc_trim(0);
#endif
}

}  // namespace

Pool::Pool(std::size_t bytes, std::size_t largeShare, std::size_t smallBytes, bool trims)
    : bytes_(bytes), largeShare_(largeShare), smallBytes_(smallBytes), trims_(trims) {}

bool Pool::fits(std::size_t held, std::size_t bytes, std::size_t own, std::size_t total,
                bool whole) const {
    if (held == own)
        return true;  // nothing else is held
    // Small room (total up to smallBytes_) and the completing turn may fill the whole pool; other
    // room only the large share. In the message pool, a 1 MiB message with 47.5 MiB held is bound
    // by 48 MiB: a 0.5 MiB part fits, a 0.6 MiB part does not.
    const std::size_t bound = whole || total <= smallBytes_ ? bytes_ : largeShare_;
    // held is checked against bound first, so bound - held cannot wrap around while the completing
    // message holds room past the share.
    return held <= bound && bytes <= bound - held;
}

bool Pool::tryTake(std::size_t bytes) {
    return tryTakeFor(bytes, 0, bytes, false);
}

bool Pool::tryTakeFor(std::size_t bytes, std::size_t own, std::size_t total, bool whole) {
    std::size_t held = held_.load();
    while (fits(held, bytes, own, total, whole)) {
        // On failure compare_exchange_weak reloads held, and fits is asked again with the new
        // value.
        if (held_.compare_exchange_weak(held, held + bytes)) {
            std::size_t peak = peak_.load();
            // Raises the peak to what this take made held, unless another thread has already set
            // it higher.
            while (held + bytes > peak && !peak_.compare_exchange_weak(peak, held + bytes)) {
            }
            return true;
        }
    }
    return false;
}

bool Pool::take(std::size_t bytes, const std::function<bool()>& stop,
                const std::function<void(bool waiting)>& waiting) {
    return takeWaiting([&] { return tryTake(bytes); }, stop, waiting);
}

bool Pool::takePart(std::size_t bytes, std::size_t own, std::size_t total, bool* completing,
                    const std::function<bool()>& stop,
                    const std::function<void(bool waiting)>& waiting) {
    // Only a message in progress (own above 0) may claim the turn: exchange returns the flag's old
    // value, so of several messages racing for it just one sees false and gets the turn.
    const auto attempt = [&] {
        if (tryTakeFor(bytes, own, total, *completing))
            return true;
        // Held parts wait for room only the turn can be sure to find.
        if (own == 0 || *completing || completing_.exchange(true))
            return false;
        *completing = true;
        return tryTakeFor(bytes, own, total, true);
    };
    return takeWaiting(attempt, stop, waiting);
}

void Pool::endCompleting() {
    completing_ = false;
    // A message waiting for its part may take the turn now.
    if (waiters_.load() > 0)
        wakeWaiters();
}

bool Pool::takeWaiting(const std::function<bool()>& attempt, const std::function<bool()>& stop,
                       const std::function<void(bool waiting)>& waiting) {
    // The first try is made outside the lock, so a taker that finds room never touches the mutex
    // or calls `waiting`.
    if (attempt())
        return true;
    if (waiting)
        waiting(true);
    bool taken = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counted under the mutex before the next attempt, so a giveBack that lowers held_ after
        // that attempt sees a waiter and notifies.
        ++waiters_;
        while (!(taken = attempt()) && !(stop && stop()))
            room_.wait_for(lock, kStopLook);
        --waiters_;
    }
    if (waiting)
        waiting(false);
    return taken;
}

void Pool::giveBack(std::size_t bytes) noexcept {
    if (bytes == 0)
        return;
    held_ -= bytes;
    if (waiters_.load() > 0) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        room_.notify_all();
    }
    if (trims_) {
        freedSinceTrim += bytes;
        trim(kTrimAfterBytes);
    }
}

void Pool::wakeWaiters() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    room_.notify_all();
}

Pool& messages() {
    static Pool* const pool = new Pool(kPoolBytes, kLargeShareBytes, kSmallMessageBytes, true);
    return *pool;
}

Pool& bodies() {
    // Every body here is large: the share holds all but the completing one.
    static Pool* const pool = new Pool(kBodyPoolBytes, kBodyShareBytes, 0, false);
    return *pool;
}

Pool& replies() {
    // smallBytes equal to the whole pool makes all room small, so the share never bounds a reply.
    static Pool* const pool =
        new Pool(kRepliesPoolBytes, kRepliesPoolBytes, kRepliesPoolBytes, false);
    return *pool;
}

void wakeWaiters() {
    messages().wakeWaiters();
    bodies().wakeWaiters();
}

void trimIfDue() {
    // A lower bar than giveBack's, still at most once a second: it trims what a flood left below
    // kTrimAfterBytes when it ended.
    trim(kTrimLeftoverBytes);
}

}  // namespace hub_memory
