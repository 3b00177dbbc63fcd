/*
 * Grows a message's hold in the pool only upward, asking it for the difference each time, and ends
 * the completing turn once, from partsDone, handOver or the destructor.
 */
#include "hub/MessageRoom.h"

#include <algorithm>

MessageRoom::~MessageRoom() {
    pool_.giveBack(held_);
    partsDone();
}

bool MessageRoom::holdUpTo(std::size_t bytes, const std::function<bool()>& stop,
                           const std::function<void(bool waiting)>& waiting) {
    // A message no larger than the pool's small size takes all of its room at once: with total 100
    // and smallBytes 4096, any request holds 100.
    bytes = total_ <= pool_.smallBytes() ? total_ : std::min(bytes, total_);
    if (bytes <= held_)
        return true;
    if (!pool_.takePart(bytes - held_, held_, total_, &completing_, stop, waiting))
        return false;
    held_ = bytes;
    return true;
}

std::size_t MessageRoom::handOver() {
    const std::size_t held = held_;
    held_ = 0;
    partsDone();
    return held;
}

void MessageRoom::partsDone() {
    if (!completing_)
        return;
    completing_ = false;
    pool_.endCompleting();
}
