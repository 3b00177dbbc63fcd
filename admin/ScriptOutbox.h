#pragma once
// What an administration script hands to the rest of the client while it
// runs: message boxes, requests to its hub and log lines. The script runs on
// the main thread, which delivers none of them before the script returns or
// waits for the user, so a script in a loop would pile them up without end.
//
// Requests are held here, in the order they came, until the main loop next
// turns; then they go on the bus. Boxes are the script's dialogs: each waits
// here until the script is free (no call of it under way, none of its
// dialogs open), and then they are shown one at a time, in order, each
// once the one before has closed. Within one turn a script may queue only
// so many bytes of requests and of log lines, and only so many boxes may
// wait: the call that would pass a bound fails with a LimitError, which ends
// the script.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // One box and the tag its script gave it when it queued it.
    using ShowBox = std::function<void(const MessageBoxEvent& box, std::uint64_t tag)>;

    // `free` tells whether a box may be shown now; `show` shows one and
    // returns once the user has closed it.
    ScriptOutbox(std::function<bool()> free, ShowBox show);
    ScriptOutbox(std::function<bool()> free, ShowBox show, const Bounds& bounds);
    ~ScriptOutbox();
    ScriptOutbox(const ScriptOutbox&) = delete;
    ScriptOutbox& operator=(const ScriptOutbox&) = delete;

    // A box to show (EVT_DISPLAY_SINGLE_MESSAGE_BOX's), with the caller's tag.
    void queueBox(const MessageBoxEvent& box, std::uint64_t tag);
    // Queues the request under the message id (EVT_REMOTE_EXEC_REQUEST,
    // EVT_SET_ADMIN_PASSWORD).
    void queueRequest(int id, const EncryptedRequest& request);
    // A log line of `bytes` about to be written.
    void countLog(std::size_t bytes);

    // The boxes that wait are shown when the main loop next turns, if the
    // script is free then. Called again whenever it becomes free.
    void resume();
    // The run is over: what is held goes on the bus now, the boxes to the
    // window as any message.
    void deliver();
    // The script was stopped: its boxes are dropped (the user learns of the
    // stop instead), its requests still go, and every later call fails.
    void stop();

private:
    struct State;
    static void turn(const std::shared_ptr<State>& state);
    static void postRequests(State& state);
    void scheduleTurn();

    std::shared_ptr<State> state_;
};
