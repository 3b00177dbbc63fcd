/*
 * Drives the main thread's event processing for tests of the message bus. Each pumping step runs
 * wx pending events and then the bus's queued messages, optionally waiting in the active event
 * loop in between. The three pump functions differ only in when they stop. MessageRecorder binds
 * onMessage to message ids through BusBindings and stores a clone of each event under a mutex. It
 * calls Skip so other handlers still run, and waitFor combines it with pumpUntil.
 */
#include "tests/support/BusHarness.h"

#include <wx/app.h>
#include <wx/evtloop.h>

namespace testing_support {

namespace {
void runAllQueued() {
    // Without a wx application neither queue is touched.
    if (!wxTheApp)
        return;
    wxTheApp->ProcessPendingEvents();
    // What the bus would leave to the toolkit's idle time.
    handleQueuedMessages();
}

void runOnce(int timeoutMs) {
    // Running before and after the wait means earlier work runs without delay, and whatever the
    // wait dispatched, with anything it posted, is handled before returning.
    runAllQueued();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        // Waits for a wake-up (a message queued from another thread) or a
        // timer, at most timeoutMs, then runs what is due.
        loop->DispatchTimeout(timeoutMs);
    }
    runAllQueued();
}
}  // namespace

bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Checking right after a non-waiting pump lets an already-true condition return at once;
        // between checks the loop waits up to 5 ms for wake-ups.
        runOnce(0);
        if (cond())
            return true;
        // At the deadline cond is evaluated once more instead of returning false, so a state
        // reached by the last pump still counts.
        if (std::chrono::steady_clock::now() >= end)
            return cond();
        runOnce(5);
    }
}

void pumpPending() {
    // At most 100 rounds while either queue has work, so handlers that keep posting cannot hang
    // the test; the last runOnce happens even when nothing was pending.
    for (int i = 0; i < 100 && wxTheApp && (wxTheApp->HasPendingEvents() || hasQueuedMessages());
         ++i)
        runOnce(0);
    runOnce(0);
}

void pumpFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    // Without an active loop runOnce does not wait, so this spins for the whole duration.
    while (std::chrono::steady_clock::now() < end)
        runOnce(5);
}

// allMessageIds returns the table and stores its length in count; each id gets one binding.
MessageRecorder::MessageRecorder() {
    int count = 0;
    const MessageIdInfo* ids = allMessageIds(&count);
    for (int i = 0; i < count; ++i)
        bindings_.bind(ids[i].id, &MessageRecorder::onMessage, this);
}

MessageRecorder::MessageRecorder(const std::vector<int>& ids) {
    for (int id : ids)
        bindings_.bind(id, &MessageRecorder::onMessage, this);
}

void MessageRecorder::onMessage(wxThreadEvent& event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The event is cloned because the handled original belongs to the dispatcher. The
        // shared_ptr lets copies of RecordedMessage returned by all() and of() share that clone.
        messages_.push_back({event.GetId(), std::shared_ptr<wxThreadEvent>(
                                                static_cast<wxThreadEvent*>(event.Clone()))});
    }
    // Skip lets the event continue to the other handlers bound to the same id.
    event.Skip();
}

std::vector<RecordedMessage> MessageRecorder::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<RecordedMessage> MessageRecorder::of(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedMessage> out;
    for (const RecordedMessage& m : messages_) {
        if (m.id == id)
            out.push_back(m);
    }
    return out;
}

size_t MessageRecorder::count(int id) const {
    return of(id).size();
}

void MessageRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

bool MessageRecorder::waitFor(int id, size_t n, std::chrono::milliseconds deadline) {
    // Messages recorded before the call count toward n; call clear() first to wait only for new
    // ones.
    return pumpUntil([&] { return count(id) >= n; }, deadline);
}

}  // namespace testing_support
