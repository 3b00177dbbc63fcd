/*
 * Keeps the hub's answers in a first-in, first-out queue with a running byte total, and lets them
 * out one per main-loop turn. keep appends an answer unless a bound refuses it; resume queues a
 * turn through CallAfter; each turn runs the front answer if `free` says the script can take it,
 * then queues the next. All of it lives in a shared State that a queued turn reaches only through
 * a weak pointer, so a turn queued before destruction finds nothing.
 */
#include "admin/WaitingAnswers.h"

#include <wx/app.h>
#include <wx/log.h>

#include <deque>
#include <utility>

#include "core/LogHubLine.h"

struct WaitingAnswers::State {
    std::function<bool()> free;
    std::function<void(const Answer&)> run;
    std::deque<Answer> held;
    std::size_t bytes = 0;
    // At most one turn waits on the main loop: repeated resume calls, or a resume from inside
    // `run`, do not stack turns.
    bool turnQueued = false;
    // Answers are being dropped: logged once until the queue is empty.
    bool dropping = false;
};

namespace {

// Counted the same way when kept and when run, so `bytes` goes back to zero as the queue empties;
// the source is not counted.
std::size_t textBytes(const WaitingAnswers::Answer& answer) {
    return answer.result.size() + answer.callback.size() + answer.data.size();
}

}  // namespace

WaitingAnswers::WaitingAnswers(std::function<bool()> free, std::function<void(const Answer&)> run)
    : state_(std::make_shared<State>()) {
    state_->free = std::move(free);
    state_->run = std::move(run);
}

WaitingAnswers::~WaitingAnswers() = default;

bool WaitingAnswers::keep(Answer answer) {
    State& state = *state_;
    const std::size_t bytes = textBytes(answer);
    // Written as a subtraction so the sum cannot overflow; `bytes` never exceeds kMaxBytes, so it
    // cannot underflow. With 15 MiB held, a 2 MiB answer gives 2 > 1 and is dropped.
    if (state.held.size() >= kMaxAnswers || bytes > kMaxBytes - state.bytes) {
        if (!state.dropping) {
            state.dropping = true;
            logHubLine(
                HubLineKind::AdminAnswer, answer.from, wxLOG_Error,
                wxString::Format("handleRemoteExecResponse dropped an answer: %llu answers (%llu "
                                 "bytes) already wait for the script, and at most %llu answers "
                                 "of %llu bytes in all may wait; answers are dropped without a "
                                 "further line until those waiting have run",
                                 static_cast<unsigned long long>(state.held.size()),
                                 static_cast<unsigned long long>(state.bytes),
                                 static_cast<unsigned long long>(kMaxAnswers),
                                 static_cast<unsigned long long>(kMaxBytes)));
        }
        return false;
    }
    state.bytes += bytes;
    state.held.push_back(std::move(answer));
    return true;
}

void WaitingAnswers::resume() {
    schedule(state_);
}

void WaitingAnswers::schedule(const std::shared_ptr<State>& state) {
    if (state->held.empty() || state->turnQueued || !wxTheApp)
        return;
    state->turnQueued = true;
    std::weak_ptr<State> weak = state;
    // The lambda holds no ownership, so a queued turn does not keep the state alive.
    wxTheApp->CallAfter([weak] {
        if (const std::shared_ptr<State> held = weak.lock())
            turn(held);
    });
}

void WaitingAnswers::turn(const std::shared_ptr<State>& state) {
    // Cleared first so the schedule at the end, or a resume during `run`, can queue the next turn.
    state->turnQueued = false;
    // Still busy: the call under way asks again when it returns.
    if (state->held.empty() || !state->free())
        return;
    // Taken off the queue and its bytes given back before it runs, so a keep or clear from inside
    // `run` sees the queue without it, and a clear cannot destroy the answer under way.
    const Answer answer = std::move(state->held.front());
    state->held.pop_front();
    state->bytes -= textBytes(answer);
    // The drained queue rearms the drop log, so the next drop is logged again.
    if (state->held.empty())
        state->dropping = false;
    state->run(answer);
    // `state` is this turn's own reference: it is still there whatever the
    // call did.
    schedule(state);
}

void WaitingAnswers::clear() {
    state_->held.clear();
    state_->bytes = 0;
    state_->dropping = false;
}

bool WaitingAnswers::empty() const {
    return state_->held.empty();
}

std::size_t WaitingAnswers::size() const {
    return state_->held.size();
}
