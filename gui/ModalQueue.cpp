#include "gui/ModalQueue.h"

ModalQueue::ModalQueue() : alive_(std::make_shared<bool>(true)) {}

ModalQueue::~ModalQueue() {
    *alive_ = false;
}

void ModalQueue::run(std::function<void()> show) {
    waiting_.push_back(std::move(show));
    if (running_)
        return;
    // Held on this stack frame: it outlives the queue if a dialog's modal
    // loop ran the shut-down.
    const std::shared_ptr<bool> alive = alive_;
    running_ = true;
    while (!waiting_.empty()) {
        std::function<void()> next = std::move(waiting_.front());
        waiting_.pop_front();
        next();
        if (!*alive)
            return;
    }
    running_ = false;
}
