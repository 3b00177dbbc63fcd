#include "gui/ModalQueue.h"

#include <algorithm>

ModalQueue::ModalQueue(std::function<bool()> userBusy)
    : userBusy_(std::move(userBusy)), alive_(std::make_shared<bool>(true)) {}

ModalQueue::~ModalQueue() {
    *alive_ = false;
}

bool ModalQueue::run(std::function<void()> show, size_t limit, Origin origin) {
    if (running_ || (origin == Origin::Hub && userBusy())) {
        if (waiting_.size() >= std::min(limit, kCapacity))
            return false;
        waiting_.push_back({std::move(show), origin});
        return true;
    }
    // The client's answer to the user shows now, ahead of what a hub asked
    // for while the user's window is open (drain).
    waiting_.push_back({std::move(show), origin});
    drain();
    return true;
}

void ModalQueue::resume() {
    if (!running_ && !waiting_.empty())
        drain();
}

void ModalQueue::drain() {
    // Held on this stack frame: it outlives the queue if a dialog's modal
    // loop ran the shut-down.
    const std::shared_ptr<bool> alive = alive_;
    running_ = true;
    for (;;) {
        // Asked between two dialogs of the queue, when none of them is open.
        const bool userBusyNow = userBusy();
        const auto next = std::find_if(waiting_.begin(), waiting_.end(), [&](const Request& r) {
            return r.origin == Origin::Client || !userBusyNow;
        });
        if (next == waiting_.end())
            break;
        std::function<void()> show = std::move(next->show);
        waiting_.erase(next);
        show();
        if (!*alive)
            return;
    }
    running_ = false;
}
