#pragma once
// Test support for anything that talks on the message bus: pumping the main
// thread's queue until a condition holds, and recording every posted message.

#include <wx/event.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Bus.h"
#include "tests/support/WaitUntil.h"

namespace testing_support {

// Runs the main thread's queue (and timers) until cond() holds or the deadline
// passes. Returns whether cond() held.
bool pumpUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds deadline = kDefaultDeadline);

// Handles every message queued so far (and those they post in turn).
void pumpPending();

// Handles messages for the given time, for tests that check that nothing
// happens. Only ever used to show an absence, never to wait for a result.
void pumpFor(std::chrono::milliseconds duration);

// One recorded message: its id and a copy of the whole event.
struct RecordedMessage {
    int id;
    std::shared_ptr<wxThreadEvent> event;
    int intValue() const { return event->GetInt(); }
    wxString stringValue() const { return event->GetString(); }
    template <class T>
    T payload() const {
        T out;
        readPayload(*event, &out);
        return out;
    }
};

// Records every message of the bus (all ids in the table, or the ones given).
// It binds last, so it sees each message first, and passes it on with Skip.
class MessageRecorder {
public:
    MessageRecorder();
    explicit MessageRecorder(const std::vector<int>& ids);

    std::vector<RecordedMessage> all() const;
    std::vector<RecordedMessage> of(int id) const;
    size_t count(int id) const;
    void clear();

    template <class T>
    std::vector<T> payloads(int id) const {
        std::vector<T> out;
        for (const RecordedMessage& m : of(id))
            out.push_back(m.payload<T>());
        return out;
    }

    // Pumps until at least n messages of the id were recorded.
    bool waitFor(int id, size_t n = 1, std::chrono::milliseconds deadline = kDefaultDeadline);

private:
    void onMessage(wxThreadEvent& event);

    mutable std::mutex mutex_;
    std::vector<RecordedMessage> messages_;
    BusBindings bindings_;
};

}  // namespace testing_support
