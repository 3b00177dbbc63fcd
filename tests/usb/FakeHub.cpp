/*
 * A HubLinks that tests control. connections_ maps each connection id to a hub version. queueMsg
 * either passes each message to the responder, when one is set, or records it in requests_. next
 * waits on arrived_ for the oldest recorded request. All state sits behind mutex_, because the
 * driver calls in from its own threads while the test reads.
 */
#include "tests/usb/FakeHub.h"

namespace usb_testing {

FakeHub::FakeHub() {
    addConnection(1, 4, 2);
}

std::optional<HubLinks::HubVersion> FakeHub::hubVersion(uint16_t connectionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = connections_.find(connectionId);
    if (it == connections_.end())
        return std::nullopt;
    return it->second;
}

bool FakeHub::queueMsg(uint16_t connectionId, ProtocolMsgPtr owned) {
    // Copied under the lock and called outside it, so a responder that blocks or queues again does
    // not hold mutex_.
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A message for an unknown or removed connection gets false and is neither answered nor
        // recorded.
        if (connections_.count(connectionId) == 0)
            return false;
        responder = responder_;
    }
    if (responder) {
        responder(connectionId, std::move(owned));
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded in arrival order, and next hands them out oldest first.
    requests_.push_back({connectionId, std::move(owned)});
    arrived_.notify_all();
    return true;
}

void FakeHub::setResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

void FakeHub::addConnection(uint16_t connectionId, uint8_t major, uint8_t minor) {
    std::lock_guard<std::mutex> lock(mutex_);
    HubVersion version;
    version.major = major;
    version.minor = minor;
    connections_[connectionId] = version;
}

void FakeHub::removeConnection(uint16_t connectionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(connectionId);
}

bool FakeHub::next(Request* out, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wakeups. On the deadline this returns false and leaves out
    // untouched.
    if (!arrived_.wait_for(lock, deadline, [this] { return !requests_.empty(); }))
        return false;
    *out = std::move(requests_.front());
    requests_.pop_front();
    return true;
}

size_t FakeHub::queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

}  // namespace usb_testing
