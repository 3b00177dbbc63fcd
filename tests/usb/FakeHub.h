#pragma once
// The hub connections as the driver under test sees them: a recorder of the
// requests the driver queues, with a version per connection and connections
// that can be made to vanish.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "hub/ProtocolMsg.h"
#include "tests/support/WaitUntil.h"
#include "usb/HubLinks.h"

namespace usb_testing {

class FakeHub : public HubLinks {
public:
    struct Request {
        uint16_t connectionId = 0;
        ProtocolMsgPtr msg;
    };
    // Answers requests in place of recording them (on the driver's receive
    // threads).
    using Responder = std::function<void(uint16_t connectionId, ProtocolMsgPtr msg)>;

    // Connection 1 to a hub 4.2 exists from the start.
    FakeHub();

    std::optional<HubVersion> hubVersion(uint16_t connectionId) override;
    bool queueMsg(uint16_t connectionId, ProtocolMsgPtr msg) override;

    void setResponder(Responder responder);
    void addConnection(uint16_t connectionId, uint8_t major, uint8_t minor);
    void removeConnection(uint16_t connectionId);

    // The next request the driver queued, waiting up to the deadline.
    bool next(Request* out, std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    size_t queued() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<uint16_t, HubVersion> connections_;
    std::deque<Request> requests_;
    Responder responder_;
};

}  // namespace usb_testing
