#pragma once
// Whether a thread about to sleep until its socket has input should poll the
// socket for a short while first. Waking a sleeping thread costs tens of
// microseconds on a busy or virtual machine; a thread that polls sees the
// input at once. That pays only when the input usually comes within the
// bound, so the budget learns how long the awaited input has been taking
// (a moving average, each sample capped so one long pause is soon
// forgotten) and allows no polling while that is longer than the bound.
//
// The owner decides when input is awaited at all; the budget only says for
// how long. Any thread may ask; one thread reports.

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>

class SpinBudget {
public:
    using Clock = std::chrono::steady_clock;

    // The longest one wait polls before it sleeps.
    static constexpr std::chrono::microseconds kBound{100};

    // kBound while the awaited input has been coming within it, else zero.
    std::chrono::nanoseconds bound() const {
        return typicalNs_.load(std::memory_order_relaxed) <= kBoundNs ? kBound
                                                                      : std::chrono::nanoseconds(0);
    }

    // The awaited input took this long to come.
    void took(std::chrono::nanoseconds wait) {
        const int64_t sample = wait.count() < kCapNs ? wait.count() : kCapNs;
        const int64_t typical = typicalNs_.load(std::memory_order_relaxed);
        typicalNs_.store(typical + (sample - typical) / 4, std::memory_order_relaxed);
    }

    // A wait polled for the whole bound in vain.
    void missed() { took(std::chrono::nanoseconds(kCapNs)); }

    // Between two checks of the socket: a short pause, then the processor
    // goes to any other thread that waits for it. The thread polled for
    // may be that one (a busy machine packs threads onto few processors),
    // and polling must never hold it up.
    static void relax() {
        for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
        sched_yield();
    }

private:
    static constexpr int64_t kBoundNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(kBound).count();
    // A sample longer than this says only "slow".
    static constexpr int64_t kCapNs = 4 * kBoundNs;
    // Starts slow: polling begins once input has been seen to come quickly.
    std::atomic<int64_t> typicalNs_{kCapNs};
};
