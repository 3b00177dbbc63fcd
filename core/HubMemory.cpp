#include "core/HubMemory.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VNX_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VNX_SANITIZED_HEAP 1
#endif
#endif
#ifndef VNX_SANITIZED_HEAP
#define VNX_SANITIZED_HEAP 0
#endif

namespace hub_memory {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStopLook = std::chrono::milliseconds(200);
constexpr auto kTrimInterval = std::chrono::seconds(1);

struct Pool {
    std::mutex mutex;
    std::condition_variable room;
    std::atomic<std::size_t> held{0};
    std::atomic<std::size_t> peak{0};
    // Takers waiting: a giver wakes them only when there are some, and
    // takers count themselves under the lock before they look again, so
    // no wake-up is missed.
    std::atomic<std::size_t> waiters{0};
    std::atomic<std::size_t> freedSinceTrim{0};
    std::atomic<int64_t> lastTrim{0};
};

Pool& pool() {
    // Never destroyed: readers may give room back while the process ends.
    static Pool* const instance = new Pool;
    return *instance;
}

bool fits(std::size_t held, std::size_t bytes) {
    if (held == 0)
        return true;
    const std::size_t bound = bytes > kSmallMessageBytes ? kLargeShareBytes : kPoolBytes;
    return held <= bound && bytes <= bound - held;
}

// Takes the room when it fits now.
bool tryTake(Pool& p, std::size_t bytes) {
    std::size_t held = p.held.load();
    while (fits(held, bytes)) {
        if (p.held.compare_exchange_weak(held, held + bytes)) {
            std::size_t peak = p.peak.load();
            while (held + bytes > peak && !p.peak.compare_exchange_weak(peak, held + bytes)) {
            }
            return true;
        }
    }
    return false;
}

// A flood's freed blocks go back to the system, at most once a second.
// Under a sanitizer its own allocator holds the heap: there the C
// library's heaps are not in use.
void trim(Pool& p, std::size_t atLeast) {
    if (p.freedSinceTrim.load() < atLeast)
        return;
    const int64_t now = Clock::now().time_since_epoch().count();
    int64_t last = p.lastTrim.load();
    if (now - last < std::chrono::duration_cast<Clock::duration>(kTrimInterval).count())
        return;
    if (!p.lastTrim.compare_exchange_strong(last, now))
        return;
    p.freedSinceTrim = 0;
#if !VNX_SANITIZED_HEAP
    malloc_trim(0);
#endif
}

}  // namespace

void trimIfDue() {
    trim(pool(), kTrimLeftoverBytes);
}

bool take(std::size_t bytes, const std::function<bool()>& stop,
          const std::function<void(bool waiting)>& waiting) {
    Pool& p = pool();
    if (tryTake(p, bytes))
        return true;
    if (waiting)
        waiting(true);
    bool taken = false;
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        ++p.waiters;
        while (!(taken = tryTake(p, bytes)) && !(stop && stop()))
            p.room.wait_for(lock, kStopLook);
        --p.waiters;
    }
    if (waiting)
        waiting(false);
    return taken;
}

void giveBack(std::size_t bytes) noexcept {
    if (bytes == 0)
        return;
    Pool& p = pool();
    p.held -= bytes;
    if (p.waiters.load() > 0) {
        { std::lock_guard<std::mutex> lock(p.mutex); }
        p.room.notify_all();
    }
    p.freedSinceTrim += bytes;
    trim(p, kTrimAfterBytes);
}

void wakeWaiters() {
    Pool& p = pool();
    { std::lock_guard<std::mutex> lock(p.mutex); }
    p.room.notify_all();
}

std::size_t held() {
    return pool().held.load();
}

std::size_t peakHeld() {
    return pool().peak.load();
}

std::size_t waiting() {
    return pool().waiters.load();
}

}  // namespace hub_memory
