/*
 * The reader thread records a message's size, its bytes received and when its current part began;
 * another thread asks overdue, which reports only when a part has been waiting for at least the
 * timeout.
 */
#include "hub/MessagePace.h"

#include <algorithm>

namespace {
constexpr int64_t kNsPerSecond = 1000000000;
}  // namespace

uint64_t MessagePace::floorBytesPerSecond(int timeoutSeconds) {
    // With the default 10 s: 32768 / 10 = 3276 bytes a second; a timeout of 0 or less counts as
    // one second.
    return kPartBytes / static_cast<uint64_t>(std::max(1, timeoutSeconds));
}

void MessagePace::begins(uint64_t bytes) {
    bytes_ = bytes;
    received_ = 0;
    partBegan_ = 0;
}

void MessagePace::partBegins(int64_t nowNs) {
    // 0 means "none": a clock that reads 0 still starts a part.
    partBegan_ = std::max<int64_t>(nowNs, 1);
}

void MessagePace::ends() {
    partBegan_ = 0;
}

std::optional<MessagePace::Overdue> MessagePace::overdue(int64_t nowNs, int timeoutSeconds) const {
    const int64_t began = partBegan_.load();
    if (began == 0)
        return std::nullopt;
    const int64_t waited = nowNs - began;
    if (waited < int64_t{std::max(1, timeoutSeconds)} * kNsPerSecond)
        return std::nullopt;
    return Overdue{received_.load(std::memory_order_relaxed), bytes_.load(), waited};
}
