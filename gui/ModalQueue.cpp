#include "gui/ModalQueue.h"

#include <algorithm>

ModalQueue::ModalQueue() : alive_(std::make_shared<bool>(true)) {}

ModalQueue::~ModalQueue() {
    *alive_ = false;
}

bool ModalQueue::run(std::function<void()> show, size_t limit) {
    if (running_ && waiting_.size() >= std::min(limit, kCapacity))
        return false;
    waiting_.push_back(std::move(show));
    if (running_)
        return true;
    // Held on this stack frame: it outlives the queue if a dialog's modal
    // loop ran the shut-down.
    const std::shared_ptr<bool> alive = alive_;
    running_ = true;
    while (!waiting_.empty()) {
        std::function<void()> next = std::move(waiting_.front());
        waiting_.pop_front();
        next();
        if (!*alive)
            return true;
    }
    running_ = false;
    return true;
}
