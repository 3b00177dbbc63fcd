/*
 * Refills a byte budget in proportion to the time elapsed since the last fill, capped at the
 * burst; pay and room act on the same double.
 */
#include "core/LineStore.h"

#include <algorithm>

LineStore::LineStore(std::size_t burst, std::size_t refill, Clock::duration period)
    : burst_(burst), refill_(refill), period_(period), room_(static_cast<double>(burst)) {}

void LineStore::fill(Clock::time_point now) {
    if (!started_) {
        started_ = true;
        filled_ = now;
        return;
    }
    if (now <= filled_)
        return;
    // Example: refill 100 per 1 s period, 2.5 s elapsed, gives 250 bytes more.
    const double periods =
        std::chrono::duration<double>(now - filled_) / std::chrono::duration<double>(period_);
    filled_ = now;
    room_ = std::min(static_cast<double>(burst_), room_ + periods * static_cast<double>(refill_));
}
