#pragma once
// The rendezvous of one IPC request between the channel thread that carries
// it and the main thread that runs it. Shared (std::shared_ptr) by the
// waiting thread and the queued message, so whichever lets go last frees it:
// a waiter released early by the server's stop never leaves the main thread
// writing into freed storage.

#include <wx/object.h>
#include <wx/string.h>
#include <wx/thread.h>

class SyncClass : public wxObject {
public:
    SyncClass() = default;
    SyncClass(const SyncClass&) = delete;
    SyncClass& operator=(const SyncClass&) = delete;

    // Stores the reply and wakes the waiter. Only the first answer counts:
    // the main thread's reply and the stop's error reply may race.
    void answer(const wxString& text);

    // Waits until answered and returns a copy of the reply.
    wxString waitForReply();

    bool isDone();

private:
    wxMutex mutex;
    wxCondition condition{mutex};
    bool done = false;  // guarded by mutex
    wxString reply;     // written before done is set
};
