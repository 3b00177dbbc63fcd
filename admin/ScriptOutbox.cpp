#include "admin/ScriptOutbox.h"

#include <wx/app.h>

#include <deque>
#include <variant>

#include "admin/script/Errors.h"
#include "core/Bus.h"

struct ScriptOutbox::State {
    struct Request {
        int id;
        EncryptedRequest request;
    };
    Bounds bounds;
    std::deque<std::variant<MessageBoxEvent, Request>> held;
    // Counted since the main loop last turned.
    std::size_t boxes = 0;
    std::size_t requestBytes = 0;
    std::size_t logBytes = 0;
    bool deliveryQueued = false;
    bool stopped = false;
};

ScriptOutbox::ScriptOutbox() : ScriptOutbox(Bounds()) {}

ScriptOutbox::ScriptOutbox(const Bounds& bounds) : state_(std::make_shared<State>()) {
    state_->bounds = bounds;
}

// A delivery still queued on the main loop finds the state gone and does
// nothing; what was held went out with deliver() or stop().
ScriptOutbox::~ScriptOutbox() = default;

namespace {

void refuseAfterStop(bool stopped) {
    if (stopped)
        throw vnx::script::LimitError("the script was stopped");
}

}  // namespace

void ScriptOutbox::queueBox(const MessageBoxEvent& box) {
    State& state = *state_;
    refuseAfterStop(state.stopped);
    if (state.boxes >= state.bounds.maxBoxes) {
        throw vnx::script::LimitError("more than " + std::to_string(state.bounds.maxBoxes) +
                                      " message boxes were waiting to be shown");
    }
    ++state.boxes;
    state.held.emplace_back(box);
    scheduleDelivery();
}

void ScriptOutbox::queueRequest(int id, const EncryptedRequest& request) {
    State& state = *state_;
    refuseAfterStop(state.stopped);
    if (state.requestBytes + request.size() > state.bounds.maxRequestBytes) {
        throw vnx::script::LimitError("more than " + std::to_string(state.bounds.maxRequestBytes) +
                                      " bytes of requests were waiting for the hub");
    }
    state.requestBytes += request.size();
    state.held.emplace_back(State::Request{id, request});
    scheduleDelivery();
}

void ScriptOutbox::countLog(std::size_t bytes) {
    State& state = *state_;
    refuseAfterStop(state.stopped);
    if (state.logBytes + bytes > state.bounds.maxLogBytes) {
        throw vnx::script::LimitError("more than " + std::to_string(state.bounds.maxLogBytes) +
                                      " bytes of log lines were written at once");
    }
    state.logBytes += bytes;
    scheduleDelivery();
}

void ScriptOutbox::deliver() {
    deliver(*state_);
}

void ScriptOutbox::stop() {
    State& state = *state_;
    state.stopped = true;
    std::deque<std::variant<MessageBoxEvent, State::Request>> requests;
    for (auto& item : state.held) {
        if (std::holds_alternative<State::Request>(item))
            requests.push_back(std::move(item));
    }
    state.held.swap(requests);
    deliver(state);
}

void ScriptOutbox::deliver(State& state) {
    // Taken out first: posting may run nothing here, but the state must
    // be consistent whatever it does.
    std::deque<std::variant<MessageBoxEvent, State::Request>> held;
    held.swap(state.held);
    state.boxes = 0;
    state.requestBytes = 0;
    state.logBytes = 0;
    for (const auto& item : held) {
        if (const auto* box = std::get_if<MessageBoxEvent>(&item))
            postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, *box);
        else
            postMessage(std::get<State::Request>(item).id, std::get<State::Request>(item).request);
    }
}

// Once a turn: the delivery runs when the main loop next handles its
// queue (also inside a modal prompt of the script), and the turn's counts
// start again.
void ScriptOutbox::scheduleDelivery() {
    if (state_->deliveryQueued)
        return;
    if (!wxTheApp) {
        deliver(*state_);
        return;
    }
    state_->deliveryQueued = true;
    std::weak_ptr<State> weak = state_;
    wxTheApp->CallAfter([weak] {
        if (const std::shared_ptr<State> state = weak.lock()) {
            state->deliveryQueued = false;
            deliver(*state);
        }
    });
}
