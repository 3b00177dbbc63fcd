#include "admin/ScriptOutbox.h"

#include <wx/app.h>

#include <deque>
#include <utility>

#include "admin/script/Errors.h"
#include "core/Bus.h"

struct ScriptOutbox::State {
    struct Request {
        int id;
        EncryptedRequest request;
    };
    struct Box {
        MessageBoxEvent box;
        std::uint64_t tag;
    };
    std::function<bool()> free;
    ShowBox show;
    Bounds bounds;
    std::deque<Request> requests;
    std::deque<Box> boxes;
    // Counted since the main loop last turned.
    std::size_t requestBytes = 0;
    std::size_t logBytes = 0;
    bool turnQueued = false;
    bool stopped = false;
};

ScriptOutbox::ScriptOutbox(std::function<bool()> free, ShowBox show)
    : ScriptOutbox(std::move(free), std::move(show), Bounds()) {}

ScriptOutbox::ScriptOutbox(std::function<bool()> free, ShowBox show, const Bounds& bounds)
    : state_(std::make_shared<State>()) {
    state_->free = std::move(free);
    state_->show = std::move(show);
    state_->bounds = bounds;
}

// A turn still queued on the main loop finds the state gone and does
// nothing; what was held went out with deliver() or stop().
ScriptOutbox::~ScriptOutbox() = default;

namespace {

void refuseAfterStop(bool stopped) {
    if (stopped)
        throw vnx::script::LimitError("the script was stopped");
}

}  // namespace

void ScriptOutbox::queueBox(const MessageBoxEvent& box, std::uint64_t tag) {
    State& state = *state_;
    refuseAfterStop(state.stopped);
    if (state.boxes.size() >= state.bounds.maxBoxes) {
        throw vnx::script::LimitError("more than " + std::to_string(state.bounds.maxBoxes) +
                                      " message boxes were waiting to be shown");
    }
    state.boxes.push_back(State::Box{box, tag});
    scheduleTurn();
}

void ScriptOutbox::queueRequest(int id, const EncryptedRequest& request) {
    State& state = *state_;
    refuseAfterStop(state.stopped);
    if (state.requestBytes + request.size() > state.bounds.maxRequestBytes) {
        throw vnx::script::LimitError("more than " + std::to_string(state.bounds.maxRequestBytes) +
                                      " bytes of requests were waiting for the hub");
    }
    state.requestBytes += request.size();
    state.requests.push_back(State::Request{id, request});
    scheduleTurn();
}

void ScriptOutbox::countLog(std::size_t bytes) {
    State& state = *state_;
    refuseAfterStop(state.stopped);
    if (state.logBytes + bytes > state.bounds.maxLogBytes) {
        throw vnx::script::LimitError("more than " + std::to_string(state.bounds.maxLogBytes) +
                                      " bytes of log lines were written at once");
    }
    state.logBytes += bytes;
    scheduleTurn();
}

void ScriptOutbox::resume() {
    if (!state_->boxes.empty())
        scheduleTurn();
}

void ScriptOutbox::deliver() {
    State& state = *state_;
    postRequests(state);
    std::deque<State::Box> boxes;
    boxes.swap(state.boxes);
    for (const State::Box& box : boxes)
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, box.box);
}

void ScriptOutbox::stop() {
    State& state = *state_;
    state.stopped = true;
    state.boxes.clear();
    postRequests(state);
}

void ScriptOutbox::postRequests(State& state) {
    // Taken out first: posting may run nothing here, but the state must
    // be consistent whatever it does.
    std::deque<State::Request> requests;
    requests.swap(state.requests);
    state.requestBytes = 0;
    state.logBytes = 0;
    for (const State::Request& request : requests)
        postMessage(request.id, request.request);
}

// Once a turn: the requests go when the main loop next handles its queue
// (also inside a modal dialog of the script), the turn's counts start
// again, and the boxes are shown if the script is free.
void ScriptOutbox::scheduleTurn() {
    if (state_->turnQueued)
        return;
    if (!wxTheApp) {
        postRequests(*state_);
        return;
    }
    state_->turnQueued = true;
    std::weak_ptr<State> weak = state_;
    wxTheApp->CallAfter([weak] {
        if (const std::shared_ptr<State> state = weak.lock()) {
            state->turnQueued = false;
            turn(state);
        }
    });
}

void ScriptOutbox::turn(const std::shared_ptr<State>& state) {
    postRequests(*state);
    // Each box runs a modal loop, in which the script may be stopped (the
    // boxes go) or further turns come (they find the script busy with the
    // box and show nothing). `state` is this turn's own reference.
    while (!state->stopped && !state->boxes.empty() && state->free()) {
        const State::Box box = std::move(state->boxes.front());
        state->boxes.pop_front();
        state->show(box.box, box.tag);
    }
}
