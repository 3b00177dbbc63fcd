#pragma once
// The rendezvous of one IPC request between the channel thread that carries
// it and the main thread that runs it. Shared (std::shared_ptr) by the
// waiting thread and the queued message, so whichever lets go last frees it:
// a waiter released early by the server's stop never leaves the main thread
// writing into freed storage.

#include <wx/object.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <memory>

class ListenFor;

class SyncClass : public wxObject {
public:
    SyncClass() = default;
    SyncClass(const SyncClass&) = delete;
    SyncClass& operator=(const SyncClass&) = delete;

    // Stores the reply and wakes the waiter. Only the first answer counts:
    // the main thread's reply and the stop's error reply may race. The text
    // is taken over whole, never shared: a reply may be megabytes long.
    void answer(wxString text);

    // Waits until answered and hands the reply over (once: the rendezvous
    // keeps no copy).
    wxString waitForReply();

    bool isDone();

    // The acknowledgement waiter of a use or stop-using command: set on the
    // main thread before the reply, taken by the channel thread after it.
    void setListenFor(std::shared_ptr<ListenFor> waiter);
    std::shared_ptr<ListenFor> takeListenFor();

private:
    wxMutex mutex;
    wxCondition condition{mutex};
    bool done = false;                     // guarded by mutex
    wxString reply;                        // written before done is set
    std::shared_ptr<ListenFor> listenFor;  // guarded by mutex
};
