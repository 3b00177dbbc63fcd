#pragma once
// The bytes of log lines a store pays for: full at the start, filled again
// at a steady pace up to its burst. HubLineLimiter pays hubs' repeats from
// one; HubLineNews pays the news of hubs found on the network from another.
//
// Not thread-safe: its owner calls it under its own lock.

#include <chrono>
#include <cstddef>

class LineStore {
public:
    using Clock = std::chrono::steady_clock;

    // `burst`: what the full store holds; `refill`: what it gains in each
    // `period`.
    LineStore(std::size_t burst, std::size_t refill, Clock::duration period);

    // Fills the store up to `now`; the first call starts it, full.
    void fill(Clock::time_point now);
    // What it can pay now; below zero while it owes.
    double room() const { return room_; }
    double burst() const { return static_cast<double>(burst_); }
    // Takes `bytes` out, also below zero (the caller decides what may owe).
    void pay(double bytes) { room_ -= bytes; }

private:
    const std::size_t burst_;
    const std::size_t refill_;
    const Clock::duration period_;
    double room_;
    bool started_ = false;
    Clock::time_point filled_;
};
