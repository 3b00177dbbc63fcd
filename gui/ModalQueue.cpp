#include "gui/ModalQueue.h"

#include <algorithm>

ModalQueue::ModalQueue(std::function<bool()> userBusy, std::function<void(HubShows)> hubShows)
    : userBusy_(std::move(userBusy)),
      hubShows_(std::move(hubShows)),
      alive_(std::make_shared<bool>(true)) {}

ModalQueue::~ModalQueue() {
    *alive_ = false;
}

bool ModalQueue::run(std::function<void()> show, size_t limit, Origin origin,
                     std::function<void()> dropped) {
    // Asked only while none of the queue's dialogs is open.
    const bool forTheUser = !running_ && origin == Origin::Hub && userBusy();
    if (running_ || forTheUser) {
        if (waiting_.size() >= std::min(limit, kCapacity))
            return false;
        waiting_.push_back({std::move(show), origin, forTheUser, std::move(dropped)});
        return true;
    }
    // The client's answer to the user shows now, ahead of what a hub asked
    // for while the user's window is open (drain).
    waiting_.push_back({std::move(show), origin, false, std::move(dropped)});
    drain();
    return true;
}

void ModalQueue::clear() {
    std::deque<Request> dropped;
    dropped.swap(waiting_);
    for (Request& request : dropped) {
        if (request.dropped)
            request.dropped();
    }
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
        if (userBusyNow) {
            for (Request& request : waiting_)
                request.held = request.held || request.origin == Origin::Hub;
        }
        const auto next = std::find_if(waiting_.begin(), waiting_.end(), [&](const Request& r) {
            return r.origin == Origin::Client || !userBusyNow;
        });
        if (next == waiting_.end())
            break;
        const Request request = std::move(*next);
        waiting_.erase(next);
        const bool told = request.origin == Origin::Hub && hubShows_;
        if (told)
            hubShows_(request.held ? HubShows::Waited : HubShows::Fresh);
        request.show();
        if (!*alive)
            return;
        if (told)
            hubShows_(HubShows::Done);
    }
    running_ = false;
}
