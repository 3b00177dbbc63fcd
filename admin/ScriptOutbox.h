#pragma once
// What an administration script hands to the rest of the client while it
// runs: message boxes, requests to its hub and log lines. The script runs on
// the main thread, which delivers none of them before the script returns or
// waits for the user, so a script in a loop would pile them up without end.
// Boxes and requests are held here, in the order they came, until the main
// loop next turns; then they go on the bus. Within one turn a script may
// queue only so many boxes, so many bytes of requests and so many bytes of
// log lines: the call that would pass a bound fails with a LimitError,
// which ends the script.
//
// Main thread only.

#include <cstddef>
#include <memory>
#include <string>

#include "core/records/EncryptedRequest.h"
#include "core/records/MessageBoxEvent.h"

class ScriptOutbox {
public:
    struct Bounds {
        std::size_t maxBoxes = 32;
        std::size_t maxRequestBytes = 32u << 20;
        std::size_t maxLogBytes = 1u << 20;
    };

    ScriptOutbox();
    explicit ScriptOutbox(const Bounds& bounds);
    ~ScriptOutbox();
    ScriptOutbox(const ScriptOutbox&) = delete;
    ScriptOutbox& operator=(const ScriptOutbox&) = delete;

    // Queues EVT_DISPLAY_SINGLE_MESSAGE_BOX.
    void queueBox(const MessageBoxEvent& box);
    // Queues the request under the message id (EVT_REMOTE_EXEC_REQUEST,
    // EVT_SET_ADMIN_PASSWORD).
    void queueRequest(int id, const EncryptedRequest& request);
    // A log line of `bytes` about to be written.
    void countLog(std::size_t bytes);

    // Hands what is held to the bus now.
    void deliver();
    // The script was stopped: its boxes are dropped (the user learns of the
    // stop instead), its requests still go, and every later call fails.
    void stop();

private:
    struct State;
    static void deliver(State& state);
    void scheduleDelivery();

    std::shared_ptr<State> state_;
};
