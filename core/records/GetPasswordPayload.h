#pragma once
// A worker thread needs the pass phrase of the client key: it posts
// EVT_GET_PASSWORD with this payload and waits on the rendezvous; the main
// thread asks the user, stores the answer, sets done and signals once.
//
// The rendezvous is shared, not borrowed: a waiter that gives up (time-out,
// shut-down) may go away before the main thread answers, and the answer must
// then land in storage that still exists.

#include <wx/object.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <memory>

struct PasswordRendezvous {
    wxMutex mutex;
    wxCondition condition{mutex};
    bool done = false;  // guarded by mutex
    wxString result;    // written before done is set

    // Main thread: store the answer and wake the waiter (exactly once).
    void answer(const wxString& text) {
        wxMutexLocker lock(mutex);
        if (done)
            return;
        result = wxString(text.wc_str());
        done = true;
        condition.Signal();
    }
};

class GetPasswordPayload : public wxObject {
public:
    GetPasswordPayload() = default;
    GetPasswordPayload(const GetPasswordPayload& other)
        : wxObject(), prompt(other.prompt.wc_str()), rendezvous(other.rendezvous) {}
    GetPasswordPayload& operator=(const GetPasswordPayload& other) {
        if (this != &other) {
            prompt = wxString(other.prompt.wc_str());
            rendezvous = other.rendezvous;
        }
        return *this;
    }

    wxString prompt;
    std::shared_ptr<PasswordRendezvous> rendezvous;
};
